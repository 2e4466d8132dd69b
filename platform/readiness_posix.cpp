#include "platform/readiness.h"

#include <cerrno>
#include <poll.h>

#include <vector>

#include "platform/error.h"
#include "platform/syscalls.h"

int PlatWaitReadable(PlatReadiness* entries, size_t count, int timeoutMs) {
  // Kept between calls, so a loop that waits again and again allocates
  // only while its set of descriptors grows.
  thread_local std::vector<pollfd> fds;
  fds.resize(count);
  for (size_t i = 0; i < count; i++) fds[i] = pollfd{entries[i].fd, POLLIN, 0};
  int ready = PlatSys().poll(fds.data(), count, timeoutMs);
  for (size_t i = 0; i < count; i++) entries[i].ready = ready > 0 && fds[i].revents != 0;
  return ready;
}

long long PlatReadReady(int fd, void* buffer, size_t size) {
  for (;;) {
    ssize_t got = PlatSys().read(fd, buffer, size);
    if (got >= 0) return got;
    if (errno != EINTR) {
      PlatSetLastError(static_cast<unsigned>(errno));
      return -1;
    }
  }
}
