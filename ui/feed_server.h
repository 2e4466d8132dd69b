// The main window's ear for other processes: the feed socket's server side
// (platform/feed_socket.h) run by the UI thread's event loop. Each line a
// peer sends goes to QueAdd exactly as a line from the modem would; the next
// tick handles it.
//
// Bounds, so that no peer can grow memory or stall the window: a connection
// holds at most one line of 128 characters (the rest of a longer line is
// dropped as it arrives, as the queue would cut it anyway); each readiness
// takes at most 4096 bytes before the event loop runs again; at most
// kFeedMaxConnections are open; past that, the one idle longest is closed for
// a new one if it has been silent for kFeedEvictIdleMs, and otherwise new
// peers wait in the listen backlog until a connection ends (so a crowd of
// live senders all get through, and idle peers cannot lock one out); a
// connection idle for kFeedIdleMs is closed.
//
// UI thread only; every member belongs to it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

#include "platform/feed_socket.h"

class QSocketNotifier;

constexpr int kFeedMaxConnections = 32;
constexpr int kFeedIdleMs = 30000;
constexpr int kFeedEvictIdleMs = 1000;

class FeedServer : public QObject {
 public:
  explicit FeedServer(QObject* parent = nullptr);
  ~FeedServer() override;

  // Starts listening; false (with PlatLastError set) when the socket cannot
  // be made. The program runs on without it.
  bool Start();
  void Stop();
  bool Listening() const { return listenFd_ >= 0; }
  int OpenConnections() const { return static_cast<int>(connections_.size()); }

 private:
  struct Connection {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    FeedLineBuffer line{};
    QElapsedTimer idle;
  };

  // Closes the longest-idle connection when at the limit and it may give way;
  // true when there is room for one more.
  bool MakeRoom();
  void AcceptWaiting();
  void ResumeAccepting();
  void ReadFrom(Connection* connection);
  void Close(Connection* connection);
  void CloseIdle();

  int listenFd_ = -1;
  std::unique_ptr<QSocketNotifier> listenNotifier_;
  std::vector<std::unique_ptr<Connection>> connections_;
  QTimer idleTimer_;
};
