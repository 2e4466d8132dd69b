#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/syscalls.h"

namespace {

int Fail() {
  PlatSetLastError(static_cast<unsigned>(errno));
  return -1;
}

}  // namespace

int TcpListen(uint32_t address, uint16_t port, int backlog) {
  int fd = PlatSys().socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail();
  // A restart finds the port free at once, though the last run's
  // connections linger in TIME_WAIT.
  int one = 1;
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  in.sin_addr.s_addr = htonl(address);
  if (PlatSys().setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      PlatSys().bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 ||
      PlatSys().listen(fd, backlog) != 0) {
    int error = errno;
    PlatSys().close(fd);
    PlatSetLastError(static_cast<unsigned>(error));
    return -1;
  }
  return fd;
}

uint16_t TcpLocalPort(int fd) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  if (PlatSys().getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length) != 0) {
    Fail();
    return 0;
  }
  return ntohs(in.sin_port);
}

int TcpAccept(int listenFd, uint32_t* peer, int* more) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  int fd = PlatSys().accept4(listenFd, reinterpret_cast<sockaddr*>(&in), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    // A connection that was reset while it waited, or a signal: the next
    // one may be fine. Anything else (none waiting, out of descriptors)
    // waits for the next readiness.
    *more = errno == ECONNABORTED || errno == EINTR || errno == EPROTO;
    Fail();
    return -1;
  }
  *more = 1;
  // Each line goes out as it is written: a ring line must not hold back the
  // call's line behind it until the client acknowledges.
  int one = 1;
  PlatSys().setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  *peer = length >= sizeof in && in.sin_family == AF_INET ? ntohl(in.sin_addr.s_addr) : 0;
  return fd;
}

long TcpRead(int fd, char* buffer, size_t size) {
  for (;;) {
    ssize_t n = PlatSys().recv(fd, buffer, size, 0);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return kTcpWouldBlock;
    Fail();
    return kTcpFailed;
  }
}

long TcpWrite(int fd, const char* data, size_t count) {
  for (;;) {
    ssize_t n = PlatSys().send(fd, data, count, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    Fail();
    return kTcpFailed;
  }
}

void TcpClose(int fd) {
  if (fd >= 0) PlatSys().close(fd);
}
