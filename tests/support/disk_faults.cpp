/*
 * Swaps three entries of the platform's system-call table so that one file, chosen by the end of
 * its path, can be refused on open or run out of room. Open recognises the file by path and
 * records its descriptor; Write and Close then go by that descriptor alone, and other files pass
 * straight to the system.
 */
#include "support/disk_faults.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/syscalls.h"

namespace disk_faults {
namespace {

char gName[64];  // set before the threads start
std::atomic<long> gRoom{-1};
std::atomic<int> gRefusal{0};
std::atomic<int> gFd{-1};  // the file while it is open

bool IsTheFile(const char* path) {
  size_t length = std::strlen(path);
  size_t name = std::strlen(gName);
  return name > 0 && length >= name && std::strcmp(path + length - name, gName) == 0;
}

int Open(const char* path, int flags, mode_t mode) {
  if (!IsTheFile(path)) return ::open(path, flags, mode);
  int refusal = gRefusal.load();
  if (refusal != 0) {
    errno = refusal;
    return -1;
  }
  int fd = ::open(path, flags, mode);
  if (fd >= 0) gFd.store(fd);
  return fd;
}

ssize_t Write(int fd, const void* data, size_t count) {
  if (fd != gFd.load()) return ::write(fd, data, count);
  long room = gRoom.load();
  if (room < 0) return ::write(fd, data, count);
  if (room == 0) {
    errno = ENOSPC;
    return -1;
  }
  // With room 10, a write of 25 passes on 10 and returns 10; the next one gets ENOSPC.
  size_t n = count < static_cast<size_t>(room) ? count : static_cast<size_t>(room);
  ssize_t written = ::write(fd, data, n);
  if (written > 0) gRoom.fetch_sub(written);
  return written;
}

int Close(int fd) {
  int expected = fd;
  // Forgotten before the close, since the system may reuse the number for another file at once.
  gFd.compare_exchange_strong(expected, -1);
  return ::close(fd);
}

}  // namespace

void Install(const char* name) {
  std::snprintf(gName, sizeof gName, "%s", name);
  gRoom.store(-1);
  gRefusal.store(0);
  gFd.store(-1);
  PlatSys().open = Open;
  PlatSys().write = Write;
  PlatSys().close = Close;
}

void SetRoom(long bytes) { gRoom.store(bytes); }

void RefuseOpen(int code) { gRefusal.store(code); }

}  // namespace disk_faults
