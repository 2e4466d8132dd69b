// The control socket's server side: vexor-ctl's way into the running program
// (app/control_commands.h), beside the feed socket in the same per-user
// folder, made and checked by the same code (platform/feed_socket.h): only
// peers of the same user, nothing followed through a link.
//
// One request line per connection, answered with one line, then closed.
// Bounds: a request of at most kControlRequestMax bytes (a longer one is
// answered as wrong use), at most kControlMaxConnections open (later peers
// wait in the listen backlog), and a connection silent for kControlIdleMs is
// closed. The answer is a short line, well within what the socket holds, so
// it is written without waiting. While it listens, the data folder holds the
// note of where (platform/find_program.h), so clients of any environment
// find it.
//
// UI thread only; commands run there, between the ticks, like the window's
// menu commands.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/event_loop.h"

struct Session;

constexpr int kControlMaxConnections = 8;
constexpr int kControlIdleMs = 5000;

class ControlService : public LoopClient {
 public:
  // The commands run on session, which outlives the service.
  ControlService(EventLoop* loop, Session& session);
  ~ControlService() override;
  ControlService(const ControlService&) = delete;
  ControlService& operator=(const ControlService&) = delete;

  // False (with PlatLastError set) when the socket cannot be made; the
  // program runs on without it. A note that cannot be written is logged;
  // clients of this environment still find the socket.
  bool Start();
  void Stop();
  bool Listening() const { return listenFd_ >= 0; }
  int OpenConnections() const { return static_cast<int>(connections_.size()); }

  void Readable(int fd) override;
  void TimerFired(int timer) override;

 private:
  struct Connection {
    int fd = -1;
    std::string request;
    long long lastMs = 0;
  };
  void Accept();
  void ReadFrom(Connection* connection);
  void Answer(Connection* connection, const std::string& line);
  void Close(Connection* connection);

  EventLoop* loop_;
  Session& session_;
  int listenFd_ = -1;
  bool accepting_ = false;
  bool noted_ = false;  // the note in the data folder is ours to remove
  std::vector<std::unique_ptr<Connection>> connections_;
};

// The program log's line when the control socket cannot be had.
void LogControlListenFailed();
