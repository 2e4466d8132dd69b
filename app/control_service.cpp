/*
 * Answers control requests on a listening socket driven by the event loop. A ready listener leads
 * to Accept; a ready connection leads to ReadFrom, which gathers bytes up to an LF, runs the
 * command and passes the reply to Answer, which sends it and closes. connections_ owns the open
 * connections, and Close keeps the idle timer and the watch on the listener in step with them. The
 * destructor calls Stop, which uses the loop, so the loop must outlive the service.
 */
#include "app/control_service.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/connections.h"
#include "app/control_commands.h"
#include "base/session.h"
#include "base/log.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/feed_socket.h"
#include "platform/find_program.h"

namespace {

// The service's one timer, which is why TimerFired ignores its argument.
constexpr int kIdleTimer = 1;

}  // namespace

void LogControlListenFailed() {
  char path[128] = "";
  // Taken before SocketPathFor, which could change the last error. For the same reason, call this
  // function directly after the failed Start.
  unsigned code = PlatLastError();
  SocketPathFor(kControlSocketName, path, sizeof path);
  LogPrintf(kLogFile, "ControlListen: cannot listen at %s, return code %u", path, code);
}

ControlService::ControlService(EventLoop* loop, Session& session)
    : loop_(loop), session_(session) {}

ControlService::~ControlService() { Stop(); }

bool ControlService::Start() {
  if (listenFd_ >= 0) return true;
  listenFd_ = FeedListenAt(kControlSocketName);
  if (listenFd_ < 0) return false;
  loop_->Watch(listenFd_, this);
  accepting_ = true;
  // An empty data folder means no note is tried. A failed note leaves noted_ false, and Start
  // still succeeds.
  if (session_.app.dataFolder[0] != '\0') {
    noted_ = ProgramNoteWrite(session_.app.dataFolder) == 1;
    if (!noted_) {
      char path[300];
      unsigned code = PlatLastError();
      std::snprintf(path, sizeof path, "%s%s", session_.app.dataFolder, kProgramNoteName);
      LogPrintf(kLogFile, "ControlListen: cannot write %s, return code %u", path, code);
    }
  }
  return true;
}

void ControlService::Stop() {
  loop_->SetTimer(this, kIdleTimer, 0);
  while (!connections_.empty()) Close(connections_.back().get());
  if (noted_) ProgramNoteRemove(session_.app.dataFolder);
  noted_ = false;
  // Comes after the connections are closed, because Close may switch watching of the listener back
  // on while listenFd_ is still set.
  if (listenFd_ >= 0) {
    loop_->Unwatch(listenFd_);
    FeedStopListeningAt(listenFd_, kControlSocketName);
  }
  listenFd_ = -1;
}

void ControlService::Readable(int fd) {
  if (fd == listenFd_) return Accept();
  if (Connection* c = ConnectionWithFd(connections_, fd)) ReadFrom(c);
}

void ControlService::TimerFired(int) {
  long long now = PlatMonotonicMs();
  // Runs from the end because Close erases from the vector: closing index 1 of three moves index 2
  // down, and that one has already been checked.
  for (size_t i = connections_.size(); i-- > 0;) {
    if (now - connections_[i]->lastMs >= kControlIdleMs) Close(connections_[i].get());
  }
}

void ControlService::Accept() {
  while (static_cast<int>(connections_.size()) < kControlMaxConnections) {
    int more = 0;
    if (!AcceptConnection(listenFd_, &more, loop_, this, &connections_)) {
      // With more at 0 the backlog is empty; otherwise one peer failed and the next is tried.
      if (!more) return;
      continue;
    }
    // The idle check runs only while there is something to check, so an
    // idle program is not woken for it.
    if (!loop_->TimerActive(this, kIdleTimer)) loop_->SetTimer(this, kIdleTimer, 1000);
  }
  // Full: later peers wait in the backlog until one of these ends.
  loop_->SetWatching(listenFd_, false);
  // Tells Close that the listener must be watched again once a place is free.
  accepting_ = false;
}

void ControlService::ReadFrom(Connection* connection) {
  connection->lastMs = PlatMonotonicMs();
  char chunk[kControlRequestMax];
  long long got = FeedReceiveNow(connection->fd, chunk, sizeof chunk);
  // A wake without data is no end of the connection; it stays open and waits for the next one.
  if (got < 0 && (PlatLastError() == EAGAIN || PlatLastError() == EWOULDBLOCK)) return;
  if (got <= 0) {
    // Closed (or failed) before a whole request: nothing to answer.
    Close(connection);
    return;
  }
  connection->request.append(chunk, static_cast<size_t>(got));
  size_t end = connection->request.find('\n');
  if (end == std::string::npos) {
    // Tested only while no LF has come: 511 bytes wait for more, 512 are answered as too long.
    if (connection->request.size() >= static_cast<size_t>(kControlRequestMax)) {
      Answer(connection, EncodeAnswer({kControlWrongUse, "Request too long."}));
    }
    return;
  }
  // Only the first line counts; bytes after its LF are dropped with the connection.
  std::vector<std::string> words = DecodeRequest(connection->request.substr(0, end));
  ControlAnswer answer = RunControlCommand(session_, words);
  LogControlCommand(words, answer);
  Answer(connection, EncodeAnswer(answer));
}

// Destroys the connection through Close, so callers must not touch their pointer afterwards.
void ControlService::Answer(Connection* connection, const std::string& line) {
  std::string bytes = line + "\n";
  // A short line into an empty socket: it fits, and a peer that does not
  // read it costs us nothing.
  FeedSendNow(connection->fd, bytes.data(), bytes.size());
  Close(connection);
}

void ControlService::Close(Connection* connection) {
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [connection](const auto& c) { return c.get() == connection; });
  if (it == connections_.end()) return;
  // Moved out before the erase so that the descriptor can still be read; the connection is freed
  // when this function returns.
  std::unique_ptr<Connection> owned = std::move(*it);
  connections_.erase(it);
  // Unwatched before closing, since the system may give a closed descriptor's number to a new one.
  loop_->Unwatch(owned->fd);
  FeedClose(owned->fd);
  if (connections_.empty()) loop_->SetTimer(this, kIdleTimer, 0);
  if (listenFd_ >= 0 && !accepting_) {
    loop_->SetWatching(listenFd_, true);
    accepting_ = true;
  }
}
