/*
 * Holds timers in a map by client and timer number, and runs callbacks only inside RunWake,
 * RunReadable, Fire and the two methods that pick due timers for Fire. Callbacks may set or cancel
 * timers and watches, so each loop works from a copy and looks its entry up again before the call.
 */
#include "support/manual_loop.h"

#include <poll.h>

#include <vector>

#include "platform/clock.h"

void ManualLoop::SetTimer(LoopClient* client, int timer, int intervalMs) {
  auto key = std::make_pair(client, timer);
  if (intervalMs <= 0) {
    timers_.erase(key);
    return;
  }
  timers_[key] = Timer{intervalMs, false, PlatMonotonicMs() + intervalMs};
}

void ManualLoop::SetOneShot(LoopClient* client, int timer, int delayMs) {
  if (delayMs < 0) delayMs = 0;
  timers_[std::make_pair(client, timer)] = Timer{delayMs, true, PlatMonotonicMs() + delayMs};
}

bool ManualLoop::TimerActive(LoopClient* client, int timer) const {
  return timers_.count(std::make_pair(client, timer)) != 0;
}

bool ManualLoop::RunWake() {
  // The exchange folds several wakes into one Woken call: three wakes give one. Clearing before
  // the call keeps a wake made during Woken pending for the next turn.
  if (wakes_.exchange(0) == 0) return false;
  if (wakeClient_) wakeClient_->Woken();
  return true;
}

void ManualLoop::Fire(LoopClient* client, int timer) {
  auto it = timers_.find(std::make_pair(client, timer));
  if (it == timers_.end()) return;
  if (it->second.once) {
    timers_.erase(it);
  } else {
    // The timer is erased or re-armed before its callback, so what the callback sets or cancels
    // stands. The next period counts from now: a 100 ms timer due at 1000 and run at 1350 is next
    // due at 1450, with no catching up.
    it->second.dueMs = PlatMonotonicMs() + it->second.ms;
  }
  client->TimerFired(timer);
}

void ManualLoop::RunDueTimers() {
  long long now = PlatMonotonicMs();
  std::vector<std::pair<LoopClient*, int>> due;
  for (const auto& [key, t] : timers_) {
    if (t.dueMs <= now) due.push_back(key);
  }
  for (const auto& [client, timer] : due) {
    auto it = timers_.find(std::make_pair(client, timer));
    // An earlier callback in this pass may have cancelled this timer or moved it past now; either
    // way it must not run.
    if (it != timers_.end() && it->second.dueMs <= now) Fire(client, timer);
  }
}

bool ManualLoop::RunNextTimer() {
  if (timers_.empty()) return false;
  long long next = timers_.begin()->second.dueMs;
  for (const auto& [key, t] : timers_) {
    if (t.dueMs < next) next = t.dueMs;
  }
  long long now = PlatMonotonicMs();
  if (next > now) PlatMonotonicAdvance(next - now);
  RunDueTimers();
  return true;
}

int ManualLoop::IntervalOf(LoopClient* client, int timer) const {
  auto it = timers_.find(std::make_pair(client, timer));
  return it == timers_.end() ? -1 : it->second.ms;
}

bool ManualLoop::OneShot(LoopClient* client, int timer) const {
  auto it = timers_.find(std::make_pair(client, timer));
  return it != timers_.end() && it->second.once;
}

bool ManualLoop::RunReadable(int waitMs) {
  std::vector<pollfd> fds;
  for (const auto& [fd, client] : watched_) fds.push_back(pollfd{fd, POLLIN, 0});
  if (fds.empty() || poll(fds.data(), fds.size(), waitMs) <= 0) return false;
  bool ran = false;
  for (const pollfd& entry : fds) {
    if (entry.revents == 0) continue;
    // A callback may have forgotten this one meanwhile.
    auto it = watched_.find(entry.fd);
    if (it == watched_.end()) continue;
    it->second->Readable(entry.fd);
    ran = true;
  }
  return ran;
}
