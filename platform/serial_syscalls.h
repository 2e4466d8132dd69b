// The seam between platform/serial_posix.cpp and the system, in the manner of
// platform/syscalls.h: a test makes the open, the lock, an ioctl, the line
// settings, the purge, the wait, a read or a write fail on purpose.
//
// Only platform/*_posix.cpp and tests include this header. Swap single
// entries. The receive thread uses poll and read while a port is open: swap
// those only while no receive thread runs (before it is started, after the
// port is closed), and call PlatSerialSysReset only then.
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

struct PlatSerialSyscalls {
  int (*open)(const char* path, int flags);
  int (*close)(int fd);
  int (*flock)(int fd, int operation);
  int (*ioctl)(int fd, unsigned long request, void* argument);
  int (*tcgetattr)(int fd, struct termios* settings);
  int (*tcsetattr)(int fd, int when, const struct termios* settings);
  int (*tcflush)(int fd, int queue);
  int (*poll)(struct pollfd* fds, nfds_t count, int timeoutMs);
  ssize_t (*read)(int fd, void* buf, size_t count);
  ssize_t (*write)(int fd, const void* buf, size_t count);
  int (*stat)(const char* path, struct stat* info);
  int (*lstat)(const char* path, struct stat* info);
  int (*fstat)(int fd, struct stat* info);
};

PlatSerialSyscalls& PlatSerialSys();
void PlatSerialSysReset();
