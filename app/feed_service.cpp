#include "app/feed_service.h"

#include <cerrno>

#include <algorithm>

#include "app/connections.h"
#include "base/log.h"
#include "modem/line_queue.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/user_folders.h"

namespace {

// Lines from a peer are queued like lines from the modem, an empty one
// ignored as the modem's are; a line the queue refuses is offered again once
// there is room, and the count of the connection's queued lines goes up.
int QueueLine(const char* line, int* queued) {
  if (line[0] == '\0') return 1;
  if (!QueAdd(line)) return 0;
  ++*queued;
  return 1;
}

// Accepts per readiness, so a crowd of connecting peers cannot hold the
// UI thread either.
constexpr int kAcceptsPerWake = 64;

}  // namespace

void LogFeedListenFailed() {
  char path[128] = "";
  unsigned code = PlatLastError();
  FeedSocketPath(path, sizeof path);
  LogPrintf(kLogFile, "FeedListen: cannot listen at %s, return code %u", path, code);
  // A folder of ours that someone else made or opened is for the user to
  // see, not only the log: it may be an attack.
  if (code == EACCES) {
    char folder[128] = "";
    PlatRunFolderPath(folder, sizeof folder);
    LogPrintf(kLogShown, "vexor-send cannot reach Vexor: %s is not this user's private folder",
              folder);
  }
}

FeedService::FeedService(EventLoop* loop, FeedIdleLimits limits) : loop_(loop), limits_(limits) {}

FeedService::~FeedService() { Stop(); }

bool FeedService::Start() {
  if (listenFd_ >= 0) return true;
  listenFd_ = FeedListen();
  if (listenFd_ < 0) return false;
  loop_->Watch(listenFd_, this);
  accepting_ = true;
  loop_->SetTimer(this, kIdleTimer, 1000);
  return true;
}

void FeedService::Stop() {
  loop_->SetTimer(this, kIdleTimer, 0);
  loop_->SetTimer(this, kRetryTimer, 0);
  // A line still waiting left its LF unread, so its sender sees a reset, not
  // a confirmation.
  while (!connections_.empty()) Close(connections_.back().get());
  if (listenFd_ >= 0) {
    loop_->Unwatch(listenFd_);
    FeedStopListening(listenFd_);
  }
  listenFd_ = -1;
}

void FeedService::Readable(int fd) {
  if (fd == listenFd_) return AcceptWaiting();
  if (Connection* c = ConnectionWithFd(connections_, fd)) ReadFrom(c);
}

void FeedService::TimerFired(int timer) {
  if (timer == kIdleTimer) CloseIdle();
  if (timer == kRetryTimer) Retry();
}

long long FeedService::IdleFor(const Connection& connection) const {
  return PlatMonotonicMs() - connection.lastMs;
}

bool FeedService::Silent(const Connection& connection, int forMs) const {
  // Waiting for room in the queue is being held back, not silence; and a
  // connection whose bytes a busy loop kept us from reading (it may wait
  // for the modem) has not been silent either.
  return !connection.waiting && IdleFor(connection) >= forMs && !FeedPending(connection.fd);
}

bool FeedService::MakeRoom() {
  if (static_cast<int>(connections_.size()) < kFeedMaxConnections) return true;
  // Only a connection silent for a while gives way: one just accepted may
  // hold a sender's lines not read yet, and closing it would lose them.
  Connection* oldest = nullptr;
  for (const auto& c : connections_) {
    if (Silent(*c, limits_.evictIdleMs) && (!oldest || c->lastMs < oldest->lastMs)) {
      oldest = c.get();
    }
  }
  if (!oldest) return false;
  Close(oldest);
  return true;
}

void FeedService::AcceptWaiting() {
  for (int i = 0; i < kAcceptsPerWake; i++) {
    if (!MakeRoom()) {
      // Later peers wait in the listen backlog until a connection ends or
      // one has been silent long enough to give way (the idle timer).
      loop_->SetWatching(listenFd_, false);
      accepting_ = false;
      return;
    }
    int more = 0;
    Connection* connection = AcceptConnection(listenFd_, &more, loop_, this, &connections_);
    if (!connection) {
      if (!more) return;
      continue;
    }
    FeedLineBufferReset(&connection->line);
  }
}

void FeedService::ResumeAccepting() {
  if (listenFd_ >= 0 && !accepting_) {
    loop_->SetWatching(listenFd_, true);
    accepting_ = true;
  }
}

void FeedService::ReadFrom(Connection* connection) {
  connection->lastMs = PlatMonotonicMs();
  // While others wait for room, this one takes its turn behind them rather
  // than taking the room that was made for them.
  if (!waiting_.empty()) {
    Wait(connection);
    return;
  }
  if (Take(connection) == FEED_READ_WAIT) Wait(connection);
}

FeedReadResult FeedService::Take(Connection* connection) {
  int room = std::max(QueFree(), 0);
  FeedReadResult result =
      FeedReadSome(connection->fd, &connection->line, room,
                   [connection](const char* line) { return QueueLine(line, &connection->queued); });
  if (result == FEED_READ_ENDED) Close(connection);
  return result;
}

void FeedService::Wait(Connection* connection) {
  connection->waiting = true;
  loop_->SetWatching(connection->fd, false);
  waiting_.push_back(connection);
  if (!loop_->TimerActive(this, kRetryTimer)) loop_->SetTimer(this, kRetryTimer, kFeedRetryMs);
}

void FeedService::Retry() {
  // Each waiting connection gets at most one read a round, in turn.
  for (size_t turns = waiting_.size(); turns > 0 && !waiting_.empty(); turns--) {
    if (QueFree() <= 0) break;
    Connection* connection = waiting_.front();
    waiting_.pop_front();
    int queuedBefore = connection->queued;
    FeedReadResult result = Take(connection);
    if (result == FEED_READ_ENDED) continue;  // closed
    if (result == FEED_READ_OPEN) {
      // Everything it had is taken: back to being read as bytes come.
      connection->waiting = false;
      connection->lastMs = PlatMonotonicMs();
      loop_->SetWatching(connection->fd, true);
      continue;
    }
    if (connection->queued == queuedBefore) {
      // Not even its first line fits yet: it keeps its place at the front,
      // and nobody behind it goes first.
      waiting_.push_front(connection);
      break;
    }
    waiting_.push_back(connection);
  }
  if (waiting_.empty()) loop_->SetTimer(this, kRetryTimer, 0);
}

void FeedService::Close(Connection* connection) {
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [connection](const auto& c) { return c.get() == connection; });
  if (it == connections_.end()) return;
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), connection), waiting_.end());
  std::unique_ptr<Connection> owned = std::move(*it);
  connections_.erase(it);
  loop_->Unwatch(owned->fd);
  FeedClose(owned->fd);
  ResumeAccepting();
}

void FeedService::CloseIdle() {
  for (size_t i = connections_.size(); i-- > 0;) {
    if (Silent(*connections_[i], limits_.idleMs)) Close(connections_[i].get());
  }
  ResumeAccepting();
}
