// The feed socket's server side (platform/feed_socket.h), run by whichever
// event loop the front end has (base/event_loop.h): the window's or vexord's.
// Each line a peer sends goes to QueAdd exactly as a line from the modem
// would, and is screened as soon as the loop has taken this readiness.
//
// Unlike the modem's, a peer's lines can wait: while the queue has no room
// the connection is not read (the peer's writes wait in the socket), and a
// short timer takes up the waiting connections again once the lines taken
// have made room. They take turns in the order they began to wait: one that queued
// lines goes to the back, and none is passed by another while it waits for
// room, so each gets through. A connection waiting for room, or with bytes
// not read yet (the loop was busy), is not idle.
//
// Bounds, so that no peer can grow memory or stall the loop: a connection
// holds at most one line of 128 characters (the rest of a longer line is
// dropped as it arrives, as the queue would cut it anyway); each readiness
// takes at most 4096 bytes before the loop runs again; at most
// kFeedMaxConnections are open; past that, the one idle longest is closed for
// a new one if it has been silent for kFeedEvictIdleMs, and otherwise new
// peers wait in the listen backlog until a connection ends (so a crowd of
// live senders all get through, and idle peers cannot lock one out); a
// connection idle for kFeedIdleMs is closed.
//
// UI thread only; every member belongs to it, and to the loop it was given.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "base/event_loop.h"
#include "platform/feed_socket.h"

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

class FeedService : public LoopClient {
 public:
  FeedService(EventLoop* loop, FeedIdleLimits limits = {});
  ~FeedService() override;
  FeedService(const FeedService&) = delete;
  FeedService& operator=(const FeedService&) = delete;

  // Starts listening; false (with PlatLastError set) when the socket cannot
  // be made. The program runs on without it.
  bool Start();
  void Stop();
  bool Listening() const { return listenFd_ >= 0; }
  int OpenConnections() const { return static_cast<int>(connections_.size()); }
  // Connections whose lines wait for room in the queue.
  int WaitingConnections() const { return static_cast<int>(waiting_.size()); }

  void Readable(int fd) override;
  void TimerFired(int timer) override;

 private:
  enum Timer { kIdleTimer = 1, kRetryTimer = 2 };
  struct Connection {
    int fd = -1;
    FeedLineBuffer line{};
    long long lastMs = 0;  // when it was last read from
    bool waiting = false;  // in waiting_, not watched
    int queued = 0;        // lines it has queued, to tell a turn that moved
  };

  long long IdleFor(const Connection& connection) const;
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

  EventLoop* loop_;
  int listenFd_ = -1;
  bool accepting_ = false;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::deque<Connection*> waiting_;  // in their turn's order
  FeedIdleLimits limits_;
};

// The window's line in the program log when the feed socket cannot be had.
void LogFeedListenFailed();
