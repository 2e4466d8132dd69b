#include "support/ncid_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

sockaddr_in Loopback(const char* address, uint16_t port) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  inet_pton(AF_INET, address, &in.sin_addr);
  return in;
}

// What follows within this long belongs to the same burst.
constexpr int kQuietMs = 10;

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

uint16_t FreeTcpPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in in = Loopback("127.0.0.1", 0);
  socklen_t length = sizeof in;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length) == 0) {
    port = ntohs(in.sin_port);
  }
  close(fd);
  return port;
}

NcidTestClient::NcidTestClient(uint16_t port, const char* source, int receiveBuffer) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // Has to come before connect, since TCP settles its window scale in the handshake.
  if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  if (source) {
    sockaddr_in from = Loopback(source, 0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      close(fd);
      return;
    }
  }
  sockaddr_in to = Loopback("127.0.0.1", port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return;
  }
  fd_ = fd;
}

NcidTestClient::~NcidTestClient() {
  if (fd_ >= 0) close(fd_);
}

void NcidTestClient::Send(const std::string& bytes) {
  size_t at = 0;
  while (fd_ >= 0 && at < bytes.size()) {
    // MSG_NOSIGNAL makes a write to a closed connection fail with an error; a SIGPIPE would end
    // the whole test process.
    ssize_t n = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

void NcidTestClient::Read(int waitMs) {
  int wait = waitMs;
  while (fd_ >= 0 && !closed_) {
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, wait) <= 0) return;
    char chunk[4096];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      closed_ = true;
      return;
    }
    received_.append(chunk, static_cast<size_t>(n));
    // The caller's wait covers the first bytes only: Read(1000) with data after 300 ms returns
    // once 10 ms pass in silence.
    wait = kQuietMs;
  }
}

bool NcidTestClient::WaitFor(const std::string& text, int timeoutMs) {
  long long end = NowMs() + timeoutMs;
  while (received_.find(text) == std::string::npos) {
    long long left = end - NowMs();
    if (left <= 0 || closed_) return received_.find(text) != std::string::npos;
    Read(static_cast<int>(left < 50 ? left : 50));
  }
  return true;
}

bool NcidTestClient::WaitClosed(int timeoutMs) {
  long long end = NowMs() + timeoutMs;
  while (!closed_ && NowMs() < end) Read(20);
  return closed_;
}

std::vector<std::string> NcidTestClient::Lines() const {
  std::vector<std::string> lines;
  size_t at = 0;
  for (;;) {
    size_t end = received_.find("\r\n", at);
    if (end == std::string::npos) return lines;
    lines.push_back(received_.substr(at, end - at));
    at = end + 2;
  }
}
