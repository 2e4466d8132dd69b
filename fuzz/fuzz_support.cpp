/*
 * Gives fuzz targets scratch files, a fixed time and a way to stop on a broken rule. The folder
 * path is the one variable kept here: the first request for a path creates the folder and
 * registers its removal. Failed setup and failed checks both end in abort, which runs no exit
 * handlers.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/syscalls.h"

namespace {

std::string gFolder;

void RemoveFolder() {
  if (gFolder.empty()) return;
  // With an error code passed in, a failed removal is not thrown out of the exit handler.
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}

}  // namespace

const std::string& FuzzFolder() {
  if (!gFolder.empty()) return gFolder;
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; mkdtemp overwrites the six X's in place.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vexor-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("vexor fuzz: mkdtemp");
    std::abort();
  }
  gFolder = pattern;
  std::atexit(RemoveFolder);
  return gFolder;
}

std::string FuzzPath(const char* name) { return FuzzFolder() + "/" + name; }

void FuzzWriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool ok = file != nullptr;
  if (ok && size > 0) ok = std::fwrite(data, 1, size, file) == size;
  // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
  if (file && std::fclose(file) != 0) ok = false;
  if (!ok) {
    std::perror(path.c_str());
    std::abort();
  }
}

std::string FuzzReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void FuzzPinClock() {
  setenv("TZ", "UTC", 1);
  tzset();
  PlatClockPin(1711029900);  // 21 March 2024, 14:05:00
}

void FuzzSkipFsync() {
  PlatSys().fsync = [](int) { return 0; };
}

void FuzzCheck(bool ok, const char* what) {
  if (!ok) FuzzFail(what);
}

void FuzzFail(const std::string& what) {
  std::fprintf(stderr, "vexor fuzz: broken rule: %s\n", what.c_str());
  std::abort();
}

std::string FuzzShow(const std::string& bytes) {
  std::string shown = "\"";
  // Unsigned, so byte 0xff prints as \xff, not sign-extended.
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      shown += escape;
    }
  }
  return shown + "\"";
}
