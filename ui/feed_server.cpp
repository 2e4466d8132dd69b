#include "feed_server.h"

#include <QSocketNotifier>

#include <unistd.h>

#include <algorithm>

#include "modem/line_queue.h"

namespace {

// Lines from a peer are queued like lines from the modem; a refused line
// (empty, or the queue full) is lost, as it would be from the modem.
void QueueLine(const char* line, void*) { QueAdd(line); }

// Accepts per readiness, so a crowd of connecting peers cannot hold the
// UI thread either.
constexpr int kAcceptsPerWake = 64;

}  // namespace

FeedServer::FeedServer(QObject* parent) : QObject(parent) {
  idleTimer_.setInterval(1000);
  connect(&idleTimer_, &QTimer::timeout, this, [this] { CloseIdle(); });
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
  while (!connections_.empty()) Close(connections_.back().get());
  listenNotifier_.reset();
  if (listenFd_ >= 0) FeedStopListening(listenFd_);
  listenFd_ = -1;
}

bool FeedServer::MakeRoom() {
  if (static_cast<int>(connections_.size()) < kFeedMaxConnections) return true;
  // Only a connection silent for a while gives way: one just accepted may
  // hold a sender's lines not read yet, and closing it would lose them.
  auto oldest = std::max_element(connections_.begin(), connections_.end(),
                                 [](const auto& a, const auto& b) {
                                   return a->idle.elapsed() < b->idle.elapsed();
                                 });
  if ((*oldest)->idle.elapsed() < kFeedEvictIdleMs) return false;
  Close(oldest->get());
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
  if (FeedReadSome(connection->fd, &connection->line, QueueLine, nullptr) == FEED_READ_ENDED) {
    Close(connection);
  }
}

void FeedServer::Close(Connection* connection) {
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [connection](const auto& c) { return c.get() == connection; });
  if (it == connections_.end()) return;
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
    if (connections_[i]->idle.elapsed() >= kFeedIdleMs) Close(connections_[i].get());
  }
  ResumeAccepting();
}
