#include "feed_server.h"

#include <QSocketNotifier>

#include <unistd.h>

#include <algorithm>

#include "modem/line_queue.h"

namespace {

// Lines from a peer are queued like lines from the modem, an empty one
// ignored as the modem's are; a line the queue refuses is offered again once
// there is room, and the count of the connection's queued lines goes up.
int QueueLine(const char* line, void* queued) {
  if (line[0] == '\0') return 1;
  if (!QueAdd(line)) return 0;
  ++*static_cast<int*>(queued);
  return 1;
}

// Accepts per readiness, so a crowd of connecting peers cannot hold the
// UI thread either.
constexpr int kAcceptsPerWake = 64;

}  // namespace

FeedServer::FeedServer(QObject* parent, FeedIdleLimits limits)
    : QObject(parent), limits_(limits) {
  idleTimer_.setInterval(1000);
  connect(&idleTimer_, &QTimer::timeout, this, [this] { CloseIdle(); });
  retryTimer_.setInterval(kFeedRetryMs);
  connect(&retryTimer_, &QTimer::timeout, this, [this] { Retry(); });
}

FeedServer::~FeedServer() { Stop(); }

bool FeedServer::Start() {
  if (listenFd_ >= 0) return true;
  listenFd_ = FeedListen();
  if (listenFd_ < 0) return false;
  listenNotifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
  connect(listenNotifier_.get(), &QSocketNotifier::activated, this, [this] { AcceptWaiting(); });
  idleTimer_.start();
  return true;
}

void FeedServer::Stop() {
  idleTimer_.stop();
  retryTimer_.stop();
  // A line still waiting left its LF unread, so its sender sees a reset, not
  // a confirmation.
  while (!connections_.empty()) Close(connections_.back().get());
  listenNotifier_.reset();
  if (listenFd_ >= 0) FeedStopListening(listenFd_);
  listenFd_ = -1;
}

bool FeedServer::Silent(const Connection& connection, int forMs) const {
  // Waiting for room in the queue is being held back, not silence; and a
  // connection whose bytes the tick kept us from reading (it may sleep for
  // a late name, or wait for the modem) has not been silent either.
  return !connection.waiting && connection.idle.elapsed() >= forMs &&
         !FeedPending(connection.fd);
}

bool FeedServer::MakeRoom() {
  if (static_cast<int>(connections_.size()) < kFeedMaxConnections) return true;
  // Only a connection silent for a while gives way: one just accepted may
  // hold a sender's lines not read yet, and closing it would lose them.
  Connection* oldest = nullptr;
  for (const auto& c : connections_) {
    if (Silent(*c, limits_.evictIdleMs) &&
        (!oldest || c->idle.elapsed() > oldest->idle.elapsed())) {
      oldest = c.get();
    }
  }
  if (!oldest) return false;
  Close(oldest);
  return true;
}

void FeedServer::AcceptWaiting() {
  for (int i = 0; i < kAcceptsPerWake; i++) {
    if (!MakeRoom()) {
      // Later peers wait in the listen backlog until a connection ends or
      // one has been silent long enough to give way (the idle timer).
      listenNotifier_->setEnabled(false);
      return;
    }
    int more = 0;
    int fd = FeedAccept(listenFd_, &more);
    if (fd < 0) {
      if (!more) return;
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    FeedLineBufferReset(&connection->line);
    connection->idle.start();
    connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    Connection* raw = connection.get();
    connect(connection->notifier.get(), &QSocketNotifier::activated, this,
            [this, raw] { ReadFrom(raw); });
    connections_.push_back(std::move(connection));
  }
}

void FeedServer::ResumeAccepting() {
  if (listenNotifier_ && !listenNotifier_->isEnabled()) listenNotifier_->setEnabled(true);
}

void FeedServer::ReadFrom(Connection* connection) {
  connection->idle.restart();
  // While others wait for room, this one takes its turn behind them rather
  // than taking the room that the tick made for them.
  if (!waiting_.empty()) {
    Wait(connection);
    return;
  }
  if (Take(connection) == FEED_READ_WAIT) Wait(connection);
}

FeedReadResult FeedServer::Take(Connection* connection) {
  int room = std::max(QueFree(), 0);
  FeedReadResult result =
      FeedReadSome(connection->fd, &connection->line, room, QueueLine, &connection->queued);
  if (result == FEED_READ_ENDED) Close(connection);
  return result;
}

void FeedServer::Wait(Connection* connection) {
  connection->waiting = true;
  connection->notifier->setEnabled(false);
  waiting_.push_back(connection);
  if (!retryTimer_.isActive()) retryTimer_.start();
}

void FeedServer::Retry() {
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
      connection->idle.restart();
      connection->notifier->setEnabled(true);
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
  if (waiting_.empty()) retryTimer_.stop();
}

void FeedServer::Close(Connection* connection) {
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [connection](const auto& c) { return c.get() == connection; });
  if (it == connections_.end()) return;
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), connection), waiting_.end());
  // Keep the object alive until its notifier has been taken down: we may be
  // inside that notifier's own signal.
  std::unique_ptr<Connection> owned = std::move(*it);
  connections_.erase(it);
  owned->notifier->setEnabled(false);
  ::close(owned->fd);
  owned->notifier.release()->deleteLater();
  ResumeAccepting();
}

void FeedServer::CloseIdle() {
  for (size_t i = connections_.size(); i-- > 0;) {
    if (Silent(*connections_[i], limits_.idleMs)) Close(connections_[i].get());
  }
  ResumeAccepting();
}
