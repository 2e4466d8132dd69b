#include "base/whole_file.h"

#include "platform/error.h"
#include "platform/file.h"

bool ReadWholeFile(const char* path, std::string* bytes) {
  bytes->clear();
  PlatFile* file = PlatFileOpen(path, PLAT_OPEN_READ);
  if (!file) return false;
  char buffer[65536];
  long long n;
  while ((n = PlatFileRead(file, buffer, sizeof buffer)) > 0) {
    bytes->append(buffer, static_cast<size_t>(n));
  }
  // A file only read loses nothing when closing it fails; the read's own
  // failure is what the caller is told.
  unsigned readError = PlatLastError();
  PlatFileClose(file);
  PlatSetLastError(readError);
  return n == 0;
}

std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    size_t last = end;
    while (last > at && bytes[last - 1] == '\r') last--;
    lines.emplace_back(bytes, at, last - at);
    at = end + 1;
  }
  return lines;
}
