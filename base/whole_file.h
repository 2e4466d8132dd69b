// A file read whole into memory, through the platform's file service (so a
// test's swapped open or read fails it too). For the files read once and
// scanned line by line: the call log a command searches, a log printed, a
// call log imported. Any thread may call it.
#pragma once

#include <string>
#include <vector>

// Reads the file at path to its end into *bytes (which it replaces). true
// when the whole file was read; false when it could not be opened or a read
// failed, with PlatLastError telling why (ENOENT: nothing there) and *bytes
// holding what was read before.
bool ReadWholeFile(const char* path, std::string* bytes);

// The lines of bytes as the files above are scanned: split at each LF, the
// CRs at a line's end dropped, a last line without its LF kept, empty lines
// kept (each caller has its own rule for them).
std::vector<std::string> LinesOf(const std::string& bytes);
