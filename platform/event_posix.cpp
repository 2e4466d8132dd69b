#include "platform/event.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/syscalls.h"

// An eventfd whose counter is non-zero while the event is signalled: setting
// adds to the counter, resetting reads it back to zero, waiting polls for
// readability without reading, so the event stays set for every waiter.
struct PlatEvent {
  int fd;
};

int PlatEventFd(const PlatEvent* event) { return event ? event->fd : -1; }

PlatEvent* PlatEventCreate() {
  int fd = PlatSys().eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return nullptr;
  PlatEvent* event = new (std::nothrow) PlatEvent{fd};
  if (!event) {
    PlatSys().close(fd);
    PlatSetLastError(ENOMEM);
  }
  return event;
}

void PlatEventDestroy(PlatEvent* event) {
  if (!event) return;
  PlatSys().close(event->fd);
  delete event;
}

int PlatEventSet(PlatEvent* event) {
  if (!event) {
    PlatSetLastError(EINVAL);
    return 0;
  }
  uint64_t one = 1;
  for (;;) {
    ssize_t n = PlatSys().write(event->fd, &one, sizeof one);
    if (n == static_cast<ssize_t>(sizeof one)) return 1;
    if (errno == EINTR) continue;
    // A counter at its limit is as signalled as it gets.
    return errno == EAGAIN ? 1 : 0;
  }
}

int PlatEventReset(PlatEvent* event) {
  if (!event) {
    PlatSetLastError(EINVAL);
    return 0;
  }
  uint64_t value = 0;
  for (;;) {
    ssize_t n = PlatSys().read(event->fd, &value, sizeof value);
    if (n == static_cast<ssize_t>(sizeof value)) return 1;
    if (errno == EINTR) continue;
    return errno == EAGAIN ? 1 : 0;  // EAGAIN: it was not signalled
  }
}

PlatWaitResult PlatEventWait(PlatEvent* event, int timeoutMs) {
  if (!event) {
    PlatSetLastError(EINVAL);
    return PLAT_WAIT_FAILED;
  }
  long long deadline = PlatMonotonicMs() + (timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    long long left = deadline - PlatMonotonicMs();
    if (left < 0) left = 0;
    struct pollfd p{event->fd, POLLIN, 0};
    int n = PlatSys().poll(&p, 1, static_cast<int>(left));
    if (n > 0) {
      if (p.revents & POLLIN) return PLAT_WAIT_OK;
      PlatSetLastError(EIO);
      return PLAT_WAIT_FAILED;
    }
    if (n == 0) {
      if (left == 0) {
        PlatSetLastError(ETIMEDOUT);
        return PLAT_WAIT_TIMEOUT;
      }
      continue;
    }
    if (errno != EINTR) return PLAT_WAIT_FAILED;
  }
}
