#include "poll_loop.h"

#include <cerrno>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/readiness.h"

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

bool PollLoop::TimerActive(LoopClient* client, int timer) const {
  return timers_.count(std::make_pair(client, timer)) != 0;
}

bool PollLoop::RunOnce(int maxWaitMs) {
  std::vector<PlatReadiness> fds;
  fds.reserve(watched_.size());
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

  // A callback may watch, unwatch or close any fd: each one ready is looked
  // up again before its turn, and one forgotten meanwhile is passed over.
  ready_.clear();
  for (const PlatReadiness& p : fds) {
    if (p.ready) ready_.push_back(p.fd);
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
    // Repeats from now, not from when it was due: a loop held up by a long
    // callback runs a late timer once, not once for every period missed.
    it->second.dueMs = now + it->second.intervalMs;
    key.first->TimerFired(key.second);
  }
  return true;
}
