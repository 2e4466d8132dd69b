// A bare NCID client for tests: a TCP connection to the server on
// 127.0.0.1, what it sends, and every byte it has received. It reads only
// when asked, so a test can play a client that does not read. One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A port nobody listens on right now (the system's pick, released again).
uint16_t FreeTcpPort();

class NcidTestClient {
 public:
  // Connects from source ("127.0.0.2": another address of this machine);
  // receiveBuffer > 0 makes the socket's receive buffer that small first.
  explicit NcidTestClient(uint16_t port, const char* source = nullptr, int receiveBuffer = 0);
  ~NcidTestClient();
  NcidTestClient(const NcidTestClient&) = delete;
  NcidTestClient& operator=(const NcidTestClient&) = delete;

  bool Connected() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  void Send(const std::string& bytes);
  // Takes what arrives within waitMs, and what follows within 10 ms of it.
  void Read(int waitMs);
  // Reads until Received() holds text; false after timeoutMs.
  bool WaitFor(const std::string& text, int timeoutMs);
  // Reads until the server has closed the connection; false after timeoutMs.
  bool WaitClosed(int timeoutMs);
  bool Closed() const { return closed_; }
  const std::string& Received() const { return received_; }
  // The received lines, without CR LF (a last one without it left out).
  std::vector<std::string> Lines() const;

 private:
  int fd_ = -1;
  bool closed_ = false;
  std::string received_;
};
