#include "platform/periodic_timer.h"

#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>

#include "platform/error.h"
#include "platform/syscalls.h"

int PlatPeriodicTimerCreate(int intervalMs) {
  int fd = PlatSys().timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) {
    PlatSetLastError(static_cast<unsigned>(errno));
    return -1;
  }
  itimerspec period{};
  period.it_interval.tv_sec = intervalMs / 1000;
  period.it_interval.tv_nsec = static_cast<long>(intervalMs % 1000) * 1000000L;
  period.it_value = period.it_interval;
  if (PlatSys().timerfd_settime(fd, 0, &period, nullptr) != 0) {
    PlatSetLastError(static_cast<unsigned>(errno));
    PlatSys().close(fd);
    return -1;
  }
  return fd;
}

unsigned long long PlatPeriodicTimerTake(int timer) {
  uint64_t count = 0;
  if (PlatSys().read(timer, &count, sizeof count) != sizeof count) return 0;
  return count;
}

void PlatPeriodicTimerClose(int timer) {
  if (timer >= 0) PlatSys().close(timer);
}
