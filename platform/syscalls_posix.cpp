/*
 * Holds the live table of system calls and the means to put its real entries back. A constant
 * table names the real functions, some through thin wrappers, and a mutable copy starts out equal
 * to it. Callers get that copy by reference, so assigning to an entry redirects the later calls
 * made through it. Nothing here takes a lock, so keeping a swap apart from concurrent calls is up
 * to whoever swaps.
 */
#include "platform/syscalls.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Wrappers where the real call is variadic, overloaded or takes another
// integer type than the entry.
int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int RealStat(const char* path, struct stat* st) { return ::stat(path, st); }
int RealLstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int RealFstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int RealFstatat(int dirFd, const char* name, struct stat* st, int flags) {
  return ::fstatat(dirFd, name, st, flags);
}
// The third argument is passed on even for requests that take none, such as TIOCEXCL, where
// callers give nullptr and the kernel ignores it.
int RealIoctl(int fd, unsigned long request, void* argument) {
  return ::ioctl(fd, request, argument);
}
int RealEventfd(unsigned initval, int flags) { return ::eventfd(initval, flags); }
// A priority of -1 is a valid result as well as the failure value; errno is not cleared here, so a
// caller that must tell them apart sets it to 0 first.
int RealGetpriority(int which, id_t who) {
  return ::getpriority(static_cast<__priority_which_t>(which), who);
}
int RealSetpriority(int which, id_t who, int priority) {
  return ::setpriority(static_cast<__priority_which_t>(which), who, priority);
}

// Designators must keep the order of PLAT_SYSCALL_LIST, or C++ rejects them. An entry added to the
// list but not here would be a null pointer, and a reset would restore that null.
constexpr PlatSyscalls kReal = {
    .open = RealOpen,
    .close = ::close,
    .read = ::read,
    .write = ::write,
    .fsync = ::fsync,
    .ftruncate = ::ftruncate,
    .fchmod = ::fchmod,
    .flock = ::flock,
    .fstat = RealFstat,
    .stat = RealStat,
    .lstat = RealLstat,
    .fstatat = RealFstatat,
    .faccessat = ::faccessat,
    .rename = ::rename,
    .unlink = ::unlink,
    .unlinkat = ::unlinkat,
    .mkdir = ::mkdir,
    .symlink = ::symlink,
    .realpath = ::realpath,
    .opendir = ::opendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .umask = ::umask,
    .getrandom = ::getrandom,
    .getcwd = ::getcwd,
    .getenv = ::getenv,
    .setenv = ::setenv,
    .unsetenv = ::unsetenv,
    .getpwuid_r = ::getpwuid_r,
    .getpwnam_r = ::getpwnam_r,
    .geteuid = ::geteuid,
    .getegid = ::getegid,
    .getpid = ::getpid,
    .ioctl = RealIoctl,
    .tcgetattr = ::tcgetattr,
    .tcsetattr = ::tcsetattr,
    .tcflush = ::tcflush,
    .posix_openpt = ::posix_openpt,
    .grantpt = ::grantpt,
    .unlockpt = ::unlockpt,
    .ptsname_r = ::ptsname_r,
    .poll = ::poll,
    .eventfd = RealEventfd,
    .pipe2 = ::pipe2,
    .sigaction = ::sigaction,
    .socket = ::socket,
    .bind = ::bind,
    .listen = ::listen,
    .accept4 = ::accept4,
    .connect = ::connect,
    .getsockopt = ::getsockopt,
    .setsockopt = ::setsockopt,
    .getsockname = ::getsockname,
    .recv = ::recv,
    .send = ::send,
    .shutdown = ::shutdown,
    .pthread_create = ::pthread_create,
    .pthread_join = ::pthread_join,
    .pthread_sigmask = ::pthread_sigmask,
    .gettid = ::gettid,
    .getpriority = RealGetpriority,
    .setpriority = RealSetpriority,
    .sched_yield = ::sched_yield,
    .clock_gettime = ::clock_gettime,
    .nanosleep = ::nanosleep,
    .time = ::time,
    .localtime_r = ::localtime_r,
};

// Constant-initialised: every file's static initialisers may already call
// through it.
constinit PlatSyscalls gSys = kReal;

}  // namespace

PlatSyscalls& PlatSys() { return gSys; }

void PlatSysReset() {
  // Only what was swapped is written: the other entries may be in use by
  // any thread meanwhile (the clock's, the receive thread's wait).
#define RESET_ENTRY(type, name, parameters) \
  if (gSys.name != kReal.name) gSys.name = kReal.name;
  // Expands to one comparison per listed entry, so a new entry is covered without a change here.
  // With only open swapped, just gSys.open is written; a second reset writes nothing.
  PLAT_SYSCALL_LIST(RESET_ENTRY)
#undef RESET_ENTRY
}
