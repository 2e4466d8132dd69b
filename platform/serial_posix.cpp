#include "platform/serial.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/event.h"
#include "platform/syscalls.h"

struct PlatSerial {
  int fd;
  struct termios settings;  // as read by PlatSerialGetState
  int settingsRead;
  int nodeKnown;
  PlatSerialNode node;  // as opened
};

namespace {

// Closes fd keeping the errno of the failure that made us give up.
void CloseKeepingError(int fd) {
  int saved = errno;
  PlatSys().close(fd);
  errno = saved;
}

// Discards what is left of an interrupted write, keeping the caller's errno.
void DiscardOutput(int fd) {
  int saved = errno;
  PlatSys().tcflush(fd, TCOFLUSH);
  errno = saved;
}

// Unix 98 pseudo-terminals' device ends have these majors on Linux.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

void NoteNode(const struct stat& info, PlatSerialNode* node) {
  node->device = static_cast<unsigned long long>(info.st_dev);
  node->inode = static_cast<unsigned long long>(info.st_ino);
  unsigned rdevMajor = major(info.st_rdev);
  node->pseudoTerminal = S_ISCHR(info.st_mode) && rdevMajor >= kPtySlaveMajorFirst &&
                         rdevMajor <= kPtySlaveMajorLast;
}

// The link fields of node: the path's own entry when it is a symbolic link.
void NoteLink(const char* path, PlatSerialNode* node) {
  struct stat info{};
  node->viaLink = 0;
  node->linkDevice = 0;
  node->linkInode = 0;
  node->linkChangedNs = 0;
  int saved = errno;
  if (PlatSys().lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
    node->viaLink = 1;
    node->linkDevice = static_cast<unsigned long long>(info.st_dev);
    node->linkInode = static_cast<unsigned long long>(info.st_ino);
    node->linkChangedNs = static_cast<long long>(info.st_ctim.tv_sec) * 1000000000LL +
                          info.st_ctim.tv_nsec;
  }
  errno = saved;
}

}  // namespace

PlatSerial* PlatSerialOpen(const char* path) {
  // The link as it is before the open: one made again after it is news.
  PlatSerialNode node{};
  NoteLink(path, &node);
  // Never O_CREAT: only an existing device opens. O_NONBLOCK keeps a modem
  // without carrier from holding up the open, and every read and write of
  // this file waits through poll with a bound.
  int fd = PlatSys().open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  // The lock keeps out every cooperating process, whoever runs it; TIOCEXCL
  // keeps out any further open of the terminal by anyone but root.
  if (PlatSys().flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) errno = EBUSY;
    CloseKeepingError(fd);
    return nullptr;
  }
  if (PlatSys().ioctl(fd, TIOCEXCL, nullptr) != 0 && errno != ENOTTY && errno != EINVAL) {
    // ENOTTY/EINVAL: not a terminal; the next step reports that.
    CloseKeepingError(fd);
    return nullptr;
  }
  PlatSerial* serial = new (std::nothrow) PlatSerial{};
  if (!serial) {
    PlatSys().close(fd);
    PlatSetLastError(ENOMEM);
    return nullptr;
  }
  serial->fd = fd;
  serial->node = node;
  struct stat info{};
  int saved = errno;
  if (PlatSys().fstat(fd, &info) == 0) {
    NoteNode(info, &serial->node);
    serial->nodeKnown = 1;
  }
  errno = saved;
  return serial;
}

int PlatSerialNodeOf(const char* path, PlatSerialNode* node) {
  *node = PlatSerialNode{};
  struct stat info{};
  if (PlatSys().stat(path, &info) != 0) return 0;
  NoteNode(info, node);
  NoteLink(path, node);
  return 1;
}

int PlatSerialOpenedNode(const PlatSerial* serial, PlatSerialNode* node) {
  *node = PlatSerialNode{};
  if (!serial || !serial->nodeKnown) {
    PlatSetLastError(serial ? ENOENT : EBADF);
    return 0;
  }
  *node = serial->node;
  return 1;
}

int PlatSerialGetState(PlatSerial* serial) {
  if (!serial) {
    PlatSetLastError(EBADF);
    return 0;
  }
  serial->settingsRead = PlatSys().tcgetattr(serial->fd, &serial->settings) == 0;
  return serial->settingsRead;
}

int PlatSerialRestoreState(PlatSerial* serial) {
  if (!serial || !serial->settingsRead) {
    PlatSetLastError(serial ? EINVAL : EBADF);
    return 0;
  }
  // TCSAFLUSH would throw away what its owner typed meanwhile.
  return PlatSys().tcsetattr(serial->fd, TCSANOW, &serial->settings) == 0 ? 1 : 0;
}

int PlatSerialSetState(PlatSerial* serial) {
  if (!serial) {
    PlatSetLastError(EBADF);
    return 0;
  }
  struct termios t = serial->settings;
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | IGNBRK);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  if (PlatSys().tcsetattr(serial->fd, TCSANOW, &t) != 0) return 0;

  int lines = TIOCM_DTR | TIOCM_RTS;
  if (PlatSys().ioctl(serial->fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
    return 0;  // ENOTTY/EINVAL: no modem lines (a pseudo-terminal)
  }
  return 1;
}

int PlatSerialPurge(PlatSerial* serial) {
  if (!serial) {
    PlatSetLastError(EBADF);
    return 0;
  }
  return PlatSys().tcflush(serial->fd, TCIOFLUSH) == 0 ? 1 : 0;
}

int PlatSerialClose(PlatSerial* serial) {
  if (!serial) {
    PlatSetLastError(EBADF);
    return 0;
  }
  // Exclusivity stays with the terminal while anyone else holds it open (a
  // simulator keeps its own end open); give it up so the port can be
  // opened again. Failure here is of no consequence.
  int saved = errno;
  PlatSys().ioctl(serial->fd, TIOCNXCL, nullptr);
  errno = saved;
  int rc = PlatSys().close(serial->fd);
  delete serial;
  // Linux releases the descriptor even when close reports a failure.
  return rc == 0 ? 1 : 0;
}

unsigned PlatSerialHandle(const PlatSerial* serial) {
  return serial ? static_cast<unsigned>(serial->fd) : 0u;
}

int PlatSerialFd(const PlatSerial* serial) { return serial ? serial->fd : -1; }

PlatSerialWaitResult PlatSerialWaitByte(PlatSerial* serial, PlatEvent* wake, int sliceMs) {
  if (!serial) {
    PlatSetLastError(EBADF);
    return PLAT_SERIAL_WAIT_FAILED;
  }
  struct pollfd fds[2];
  fds[0] = {serial->fd, POLLIN, 0};
  fds[1] = {PlatEventFd(wake), POLLIN, 0};  // a negative fd is passed over
  long long deadline = PlatMonotonicMs() + (sliceMs < 0 ? 0 : sliceMs);
  for (;;) {
    long long left = deadline - PlatMonotonicMs();
    if (left < 0) left = 0;
    int n = PlatSys().poll(fds, 2, static_cast<int>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return PLAT_SERIAL_WAIT_FAILED;
    }
    if (n == 0) {
      if (left == 0) return PLAT_SERIAL_SLICE_OVER;
      continue;
    }
    if (fds[1].revents & POLLIN) return PLAT_SERIAL_WOKEN;
    if (fds[0].revents & POLLNVAL) {
      PlatSetLastError(EBADF);
      return PLAT_SERIAL_WAIT_FAILED;
    }
    if (fds[0].revents & POLLIN) return PLAT_SERIAL_READABLE;
    if (fds[0].revents & (POLLHUP | POLLERR)) return PLAT_SERIAL_HANGUP;
    if (fds[1].revents & (POLLERR | POLLNVAL)) {
      PlatSetLastError(EBADF);
      return PLAT_SERIAL_WAIT_FAILED;
    }
  }
}

int PlatSerialRead(PlatSerial* serial, unsigned char* bytes, int size) {
  if (!serial || size <= 0) {
    PlatSetLastError(serial ? EINVAL : EBADF);
    return -1;
  }
  for (;;) {
    ssize_t n = PlatSys().read(serial->fd, bytes, static_cast<size_t>(size));
    if (n > 0) return static_cast<int>(n);
    if (n == 0) {
      // End of file on a terminal: the other end has gone.
      PlatSetLastError(EIO);
      return -1;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

PlatSerialWriteResult PlatSerialWrite(PlatSerial* serial, const void* bytes, uint32_t length,
                                      int timeoutMs, uint32_t* written) {
  *written = 0;
  if (!serial) {
    PlatSetLastError(EBADF);
    return PLAT_SERIAL_WRITE_FAILED;
  }
  const unsigned char* data = static_cast<const unsigned char*>(bytes);
  long long deadline = PlatMonotonicMs() + (timeoutMs < 0 ? 0 : timeoutMs);
  uint32_t done = 0;
  bool started = false;
  while (done < length) {
    if (started) {
      long long left = deadline - PlatMonotonicMs();
      if (left <= 0) {
        *written = done;
        DiscardOutput(serial->fd);
        PlatSetLastError(ETIMEDOUT);
        return PLAT_SERIAL_WRITE_TIMEOUT;
      }
      struct pollfd p{serial->fd, POLLOUT, 0};
      int n = PlatSys().poll(&p, 1, static_cast<int>(left));
      if (n < 0) {
        if (errno == EINTR) continue;
        *written = done;
        DiscardOutput(serial->fd);
        return PLAT_SERIAL_WRITE_BROKEN;
      }
      if (n == 0) continue;
      if (!(p.revents & POLLOUT)) {
        *written = done;
        DiscardOutput(serial->fd);
        PlatSetLastError(EIO);
        return PLAT_SERIAL_WRITE_SHORT;
      }
    }
    ssize_t n = PlatSys().write(serial->fd, data + done, length - done);
    if (n > 0) {
      done += static_cast<uint32_t>(n);
      started = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      started = true;  // in progress: wait for room
      continue;
    }
    *written = done;
    if (!started) return PLAT_SERIAL_WRITE_FAILED;
    DiscardOutput(serial->fd);
    return PLAT_SERIAL_WRITE_BROKEN;
  }
  *written = done;
  // A software modem reads its pseudo-terminal through a kernel worker that
  // the write has just woken, often onto this very processor; what the caller
  // does next (after an answer: the call's log lines, its list row, a repaint)
  // would keep the command from it for up to a millisecond. Giving way costs
  // a system call when nothing else is waiting.
  PlatSys().sched_yield();
  return PLAT_SERIAL_WRITE_OK;
}
