#include "platform/syscalls.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int RealStat(const char* path, struct stat* st) { return ::stat(path, st); }
int RealLstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int RealFstat(int fd, struct stat* st) { return ::fstat(fd, st); }

PlatSyscalls MakeReal() {
  PlatSyscalls s{};
  s.open = RealOpen;
  s.close = ::close;
  s.read = ::read;
  s.write = ::write;
  s.fsync = ::fsync;
  s.fstat = RealFstat;
  s.stat = RealStat;
  s.lstat = RealLstat;
  s.rename = ::rename;
  s.unlink = ::unlink;
  s.mkdir = ::mkdir;
  s.getcwd = ::getcwd;
  s.getenv = ::getenv;
  s.ftruncate = ::ftruncate;
  s.socket = ::socket;
  s.setsockopt = ::setsockopt;
  s.bind = ::bind;
  s.listen = ::listen;
  s.accept4 = ::accept4;
  s.getsockname = ::getsockname;
  s.recv = ::recv;
  s.send = ::send;
  return s;
}

PlatSyscalls gSys = MakeReal();

}  // namespace

PlatSyscalls& PlatSys() { return gSys; }

void PlatSysReset() { gSys = MakeReal(); }
