// What every fuzz target shares: one private temporary folder per process,
// small file helpers, and the check that turns a broken rule into a crash
// libFuzzer keeps.
//
// A target runs one input at a time on one thread; nothing here is shared
// between threads. The folder is made on first use under $TMPDIR (else /tmp)
// and removed when the process ends normally; a crashing run leaves it behind.
#pragma once

#include <cstddef>
#include <string>

// The folder, without a trailing "/"; made on the first call.
const std::string& FuzzFolder();
// FuzzFolder() + "/" + name
std::string FuzzPath(const char* name);

// Replaces the file at path with size bytes of data (no flush: a fuzz run
// needs no durability). Aborts when the file cannot be written, since every
// later check would then test nothing.
void FuzzWriteFile(const std::string& path, const void* data, size_t size);
// The whole file; empty when there is none.
std::string FuzzReadFile(const std::string& path);

// Pins the local clock and the time zone, so time-stamped texts are the same
// on every run: 03/21/24 14:05:00.
void FuzzPinClock();

// Makes the atomic file replacement skip its flushes to disk: the fuzz runs
// replace the settings file thousands of times a second, and what they check
// is the bytes, not the durability.
void FuzzSkipFsync();

// When ok is false: prints what broke and aborts, so libFuzzer stores the
// input as a crash.
void FuzzCheck(bool ok, const char* what);
[[noreturn]] void FuzzFail(const std::string& what);

// A printable picture of bytes, for FuzzCheck messages.
std::string FuzzShow(const std::string& bytes);
