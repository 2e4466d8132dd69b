// The platform layer's one seam onto the operating system.
//
// Every *_posix.cpp file of this folder reaches the system through this one
// table instead of calling open/write/poll/... directly, in the manner of
// SQLite's os layer; no code above platform/ calls the system at all. A test
// swaps single entries to make a call fail on purpose ("the file cannot be
// opened", "the write fails", "thread creation fails", "the port's modem
// lines cannot be raised") and calls PlatSysReset() afterwards, which puts
// every entry back.
//
// The entries below are every failure a test can inject. Each is named like
// the call it stands for and behaves like it (its return value, errno), so a
// swapped entry usually passes the calls it does not mean to fail on to the
// real one. One entry serves every file of this folder: a swapped `write`
// is the write of files, devices, sockets and events alike, so a fake that
// means one descriptor tells it by its number or path.
//
// Only platform/*_posix.cpp and tests include this header; the core uses the
// platform-neutral service headers beside it. Swap an entry, and reset it,
// only while no other thread of the program may call that entry: the
// receive thread polls, reads and reads the clock while a port is open, the
// call-log writer polls, reads, writes and opens while it runs. A reset
// writes only the entries that were swapped.
#pragma once

#include <cstddef>
#include <ctime>
#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

// X(return type, name, parameters): one line per entry, in groups.
#define PLAT_SYSCALL_LIST(X)                                                                  \
  /* files, folders, descriptors */                                                           \
  X(int, open, (const char* path, int flags, mode_t mode))                                    \
  X(int, close, (int fd))                                                                     \
  X(ssize_t, read, (int fd, void* buf, size_t count))                                         \
  X(ssize_t, write, (int fd, const void* buf, size_t count))                                  \
  X(int, fsync, (int fd))                                                                     \
  X(int, ftruncate, (int fd, off_t length))                                                   \
  X(int, fchmod, (int fd, mode_t mode))                                                       \
  X(int, flock, (int fd, int operation))                                                      \
  X(int, fstat, (int fd, struct stat* st))                                                    \
  X(int, stat, (const char* path, struct stat* st))                                           \
  X(int, lstat, (const char* path, struct stat* st))                                          \
  X(int, fstatat, (int dirFd, const char* name, struct stat* st, int flags))                  \
  X(int, faccessat, (int dirFd, const char* path, int mode, int flags))                       \
  X(int, rename, (const char* from, const char* to))                                          \
  X(int, unlink, (const char* path))                                                          \
  X(int, unlinkat, (int dirFd, const char* name, int flags))                                  \
  X(int, mkdir, (const char* path, mode_t mode))                                              \
  X(int, symlink, (const char* target, const char* path))                                     \
  X(char*, realpath, (const char* path, char* resolved))                                      \
  X(DIR*, opendir, (const char* path))                                                        \
  X(struct dirent*, readdir, (DIR * dir))                                                     \
  X(int, closedir, (DIR * dir))                                                               \
  X(mode_t, umask, (mode_t mask))                                                             \
  X(ssize_t, getrandom, (void* buf, size_t count, unsigned flags))                            \
  /* the process and its environment */                                                       \
  X(char*, getcwd, (char* buf, size_t size))                                                  \
  X(char*, getenv, (const char* name))                                                        \
  X(int, setenv, (const char* name, const char* value, int replace))                          \
  X(int, unsetenv, (const char* name))                                                        \
  X(int, getpwuid_r,                                                                          \
    (uid_t uid, struct passwd* entry, char* buf, size_t size, struct passwd** found))         \
  X(int, getpwnam_r,                                                                          \
    (const char* name, struct passwd* entry, char* buf, size_t size, struct passwd** found))  \
  X(uid_t, geteuid, ())                                                                       \
  X(gid_t, getegid, ())                                                                       \
  X(pid_t, getpid, ())                                                                        \
  /* serial devices */                                                                        \
  X(int, ioctl, (int fd, unsigned long request, void* argument))                              \
  X(int, tcgetattr, (int fd, struct termios* settings))                                       \
  X(int, tcsetattr, (int fd, int when, const struct termios* settings))                       \
  X(int, tcflush, (int fd, int queue))                                                        \
  /* pseudo-terminals (the modem simulator's device) */                                       \
  X(int, posix_openpt, (int flags))                                                           \
  X(int, grantpt, (int fd))                                                                   \
  X(int, unlockpt, (int fd))                                                                  \
  X(int, ptsname_r, (int fd, char* buf, size_t size))                                         \
  /* waiting, events, signals */                                                              \
  X(int, poll, (struct pollfd * fds, nfds_t count, int timeoutMs))                            \
  X(int, eventfd, (unsigned initval, int flags))                                              \
  X(int, pipe2, (int fds[2], int flags))                                                      \
  X(int, sigaction, (int signal, const struct sigaction* action, struct sigaction* old))      \
  /* sockets: Unix (feed, control) and TCP (the network server) */                            \
  X(int, socket, (int domain, int type, int protocol))                                        \
  X(int, bind, (int fd, const struct sockaddr* address, socklen_t length))                    \
  X(int, listen, (int fd, int backlog))                                                       \
  X(int, accept4, (int fd, struct sockaddr* address, socklen_t* length, int flags))           \
  X(int, connect, (int fd, const struct sockaddr* address, socklen_t length))                 \
  X(int, getsockopt, (int fd, int level, int name, void* value, socklen_t* length))           \
  X(int, setsockopt, (int fd, int level, int name, const void* value, socklen_t length))      \
  X(int, getsockname, (int fd, struct sockaddr* address, socklen_t* length))                  \
  X(ssize_t, recv, (int fd, void* buf, size_t count, int flags))                              \
  X(ssize_t, send, (int fd, const void* buf, size_t count, int flags))                        \
  X(int, shutdown, (int fd, int how))                                                         \
  /* threads and their priority */                                                            \
  X(int, pthread_create,                                                                      \
    (pthread_t * thread, const pthread_attr_t* attributes, void* (*start)(void*),             \
     void* argument))                                                                         \
  X(int, pthread_join, (pthread_t thread, void** result))                                     \
  X(int, pthread_sigmask, (int how, const sigset_t* set, sigset_t* old))                      \
  X(pid_t, gettid, ())                                                                        \
  X(int, getpriority, (int which, id_t who))                                                  \
  X(int, setpriority, (int which, id_t who, int priority))                                    \
  X(int, sched_yield, ())                                                                     \
  /* clocks */                                                                                \
  X(int, clock_gettime, (clockid_t clock, struct timespec * now))                             \
  X(int, nanosleep, (const struct timespec* wanted, struct timespec* left))                   \
  X(time_t, time, (time_t * now))                                                             \
  X(struct tm*, localtime_r, (const time_t* now, struct tm* parts))

struct PlatSyscalls {
#define PLAT_SYSCALL_ENTRY(type, name, parameters) type(*name) parameters;
  PLAT_SYSCALL_LIST(PLAT_SYSCALL_ENTRY)
#undef PLAT_SYSCALL_ENTRY
};

// The live table. Entries start as the real system calls.
PlatSyscalls& PlatSys();

// Puts every swapped entry back to the real system call.
void PlatSysReset();
