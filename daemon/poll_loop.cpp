#include "poll_loop.h"

#include <cerrno>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/event.h"
#include "platform/readiness.h"

PollLoop::PollLoop() {
  wake_ = PlatEventCreate();
}

PollLoop::~PollLoop() {
  PlatEventDestroy(wake_);
}

void PollLoop::Watch(int fd, LoopClient* client) { watched_[fd] = Watched{client, true}; }

void PollLoop::SetWatching(int fd, bool on) {
  auto it = watched_.find(fd);
  if (it != watched_.end()) it->second.on = on;
}

void PollLoop::Unwatch(int fd) { watched_.erase(fd); }

void PollLoop::SetTimer(LoopClient* client, int timer, int intervalMs) {
  auto key = std::make_pair(client, timer);
  if (intervalMs <= 0) {
    timers_.erase(key);
    return;
  }
  timers_[key] = Timer{intervalMs, PlatMonotonicMs() + intervalMs};
}

void PollLoop::SetOneShot(LoopClient* client, int timer, int delayMs) {
  timers_[std::make_pair(client, timer)] =
      Timer{0, PlatMonotonicMs() + (delayMs < 0 ? 0 : delayMs)};
}

bool PollLoop::TimerActive(LoopClient* client, int timer) const {
  return timers_.count(std::make_pair(client, timer)) != 0;
}

void PollLoop::SetWakeClient(LoopClient* client) { wakeClient_ = client; }

// Wake-ups still pending fold into one readiness.
void PollLoop::Wake() { PlatEventSet(wake_); }

bool PollLoop::RunOnce(int maxWaitMs) {
  std::vector<PlatReadiness> fds;
  fds.reserve(watched_.size() + 1);
  fds.push_back(PlatReadiness{PlatEventFd(wake_), 0});
  for (const auto& [fd, w] : watched_) {
    if (w.on) fds.push_back(PlatReadiness{fd, 0});
  }
  long long now = PlatMonotonicMs();
  long long wait = maxWaitMs;
  for (const auto& [key, t] : timers_) {
    long long left = t.dueMs > now ? t.dueMs - now : 0;
    if (wait < 0 || left < wait) wait = left;
  }
  int ready = PlatWaitReadable(fds.data(), fds.size(), static_cast<int>(wait));
  if (ready < 0) return PlatLastError() == EINTR;

  if (fds[0].ready) {
    // Reset first, so a wake-up while the client runs brings it back.
    if (PlatEventReset(wake_) && wakeClient_) wakeClient_->Woken();
  }

  // A callback may watch, unwatch or close any fd: each one ready is looked
  // up again before its turn, and one forgotten meanwhile is passed over.
  ready_.clear();
  for (size_t i = 1; i < fds.size(); i++) {
    if (fds[i].ready) ready_.push_back(fds[i].fd);
  }
  for (int fd : ready_) {
    auto it = watched_.find(fd);
    if (it != watched_.end() && it->second.on) it->second.client->Readable(fd);
  }

  now = PlatMonotonicMs();
  std::vector<std::pair<LoopClient*, int>> due;
  for (auto& [key, t] : timers_) {
    if (t.dueMs <= now) due.push_back(key);
  }
  for (const auto& key : due) {
    auto it = timers_.find(key);
    if (it == timers_.end() || it->second.dueMs > now) continue;
    if (it->second.intervalMs == 0) {
      timers_.erase(it);
    } else {
      // Keeps its period from when it was set: a loop held up by a long
      // callback runs a late timer once, not once for every period missed.
      long long& dueMs = it->second.dueMs;
      while (dueMs <= now) dueMs += it->second.intervalMs;
    }
    key.first->TimerFired(key.second);
  }
  return true;
}
