// A file read whole into memory, through the platform's file service (so a
// test's swapped open or read fails it too). For the files read once and
// scanned line by line: the call log a command searches, a log printed, a
// call log imported. Any thread may call it.
#pragma once

#include <string>

// Reads the file at path to its end into *bytes (which it replaces). true
// when the whole file was read; false when it could not be opened or a read
// failed, with PlatLastError telling why (ENOENT: nothing there) and *bytes
// holding what was read before.
bool ReadWholeFile(const char* path, std::string* bytes);
