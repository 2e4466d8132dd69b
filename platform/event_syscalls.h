// The seam between platform/event_posix.cpp and the system (eventfd, read,
// write, poll, close), in the manner of platform/syscalls.h, and the event's
// descriptor for the other POSIX files of this folder that wait on it.
//
// Only platform/*_posix.cpp and tests include this header. Swap single entries
// while no other thread uses events; PlatEventSysReset afterwards.
#pragma once

#include <poll.h>
#include <sys/types.h>

struct PlatEvent;

struct PlatEventSyscalls {
  int (*eventfd)(unsigned initval, int flags);
  ssize_t (*read)(int fd, void* buf, size_t count);
  ssize_t (*write)(int fd, const void* buf, size_t count);
  int (*poll)(struct pollfd* fds, nfds_t count, int timeoutMs);
  int (*close)(int fd);
};

PlatEventSyscalls& PlatEventSys();
void PlatEventSysReset();

// The descriptor that becomes readable while the event is signalled; -1 for
// no event.
int PlatEventFd(const PlatEvent* event);
