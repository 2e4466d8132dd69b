// The main window's ear for other processes: the feed socket's server side
// (platform/feed_socket.h) run by the UI thread's event loop. Each line a
// peer sends goes to QueAdd exactly as a line from the modem would, and is
// screened as soon as the UI thread has taken this readiness.
//
// Unlike the modem's, a peer's lines can wait: while the queue has no room
// the connection is not read (the peer's writes wait in the socket), and a
// short timer takes up the waiting connections again once the lines taken
// have made room. They take turns in the order they began to wait: one that queued
// lines goes to the back, and none is passed by another while it waits for
// room, so each gets through. A connection waiting for room, or with bytes
// not read yet (the UI thread was busy), is not idle.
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

#include <deque>
#include <memory>
#include <vector>

#include "platform/feed_socket.h"

class QSocketNotifier;

constexpr int kFeedMaxConnections = 32;
constexpr int kFeedIdleMs = 30000;
constexpr int kFeedEvictIdleMs = 1000;
// How often waiting connections look for room in the queue.
constexpr int kFeedRetryMs = 50;

// The silences after which a connection is closed; tests shorten them.
struct FeedIdleLimits {
  int idleMs = kFeedIdleMs;
  int evictIdleMs = kFeedEvictIdleMs;
};

class FeedServer : public QObject {
 public:
  explicit FeedServer(QObject* parent = nullptr, FeedIdleLimits limits = {});
  ~FeedServer() override;

  // Starts listening; false (with PlatLastError set) when the socket cannot
  // be made. The program runs on without it.
  bool Start();
  void Stop();
  bool Listening() const { return listenFd_ >= 0; }
  int OpenConnections() const { return static_cast<int>(connections_.size()); }
  // Connections whose lines wait for room in the queue.
  int WaitingConnections() const { return static_cast<int>(waiting_.size()); }

 private:
  struct Connection {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    FeedLineBuffer line{};
    QElapsedTimer idle;
    bool waiting = false;  // in waiting_, its notifier off
    int queued = 0;        // lines it has queued, to tell a turn that moved
  };

  // Nothing from the peer for forMs, and not held back by us.
  bool Silent(const Connection& connection, int forMs) const;
  // Closes the longest-idle connection when at the limit and it may give way;
  // true when there is room for one more.
  bool MakeRoom();
  void AcceptWaiting();
  void ResumeAccepting();
  void ReadFrom(Connection* connection);
  // One read from the connection; closes it when it ended.
  FeedReadResult Take(Connection* connection);
  void Wait(Connection* connection);
  void Retry();
  void Close(Connection* connection);
  void CloseIdle();

  int listenFd_ = -1;
  std::unique_ptr<QSocketNotifier> listenNotifier_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::deque<Connection*> waiting_;  // in their turn's order
  FeedIdleLimits limits_;
  QTimer idleTimer_;
  QTimer retryTimer_;
};
