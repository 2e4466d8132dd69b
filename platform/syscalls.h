// The platform layer's seam onto the operating system.
//
// Every *_posix.cpp file of this folder reaches the system through this table
// instead of calling open/write/fsync/... directly, in the manner of SQLite's
// os layer. A test swaps single entries to make a call fail on purpose ("the
// file cannot be opened", "the write fails", "fsync fails") and calls
// PlatSysReset() afterwards.
//
// Only platform/*_posix.cpp and tests include this header; the core uses the
// platform-neutral service headers beside it. Swap entries only while no other
// thread of the program runs.
#pragma once

#include <cstddef>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>

struct PlatSyscalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buf, size_t count);
  ssize_t (*write)(int fd, const void* buf, size_t count);
  int (*fsync)(int fd);
  int (*fstat)(int fd, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*mkdir)(const char* path, mode_t mode);
  char* (*getcwd)(char* buf, size_t size);
  char* (*getenv)(const char* name);
  int (*ftruncate)(int fd, off_t length);
  // TCP sockets (tcp_socket_posix.cpp).
  int (*socket)(int domain, int type, int protocol);
  int (*setsockopt)(int fd, int level, int name, const void* value, socklen_t length);
  int (*bind)(int fd, const struct sockaddr* address, socklen_t length);
  int (*listen)(int fd, int backlog);
  int (*accept4)(int fd, struct sockaddr* address, socklen_t* length, int flags);
  int (*getsockname)(int fd, struct sockaddr* address, socklen_t* length);
  ssize_t (*recv)(int fd, void* buf, size_t count, int flags);
  ssize_t (*send)(int fd, const void* buf, size_t count, int flags);
};

// The live table. Entries start as the real system calls.
PlatSyscalls& PlatSys();

// Puts every entry back to the real system call.
void PlatSysReset();
