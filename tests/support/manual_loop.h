// An event loop (base/event_loop.h) that a test turns by hand: timers run
// by the monotonic clock (pinned and moved by the test), the wake-up when
// the test says. Watches fire only when the test says (RunReadable). Wake may come from any
// thread; everything else on the test's thread.
#pragma once

#include <atomic>
#include <map>
#include <utility>

#include "base/event_loop.h"

class ManualLoop : public EventLoop {
 public:
  void Watch(int fd, LoopClient* client) override { watched_[fd] = client; }
  void SetWatching(int, bool) override {}
  void Unwatch(int fd) override { watched_.erase(fd); }
  void SetTimer(LoopClient* client, int timer, int intervalMs) override;
  void SetOneShot(LoopClient* client, int timer, int delayMs) override;
  bool TimerActive(LoopClient* client, int timer) const override;
  void SetWakeClient(LoopClient* client) override { wakeClient_ = client; }
  void Wake() override { wakes_++; }

  bool WakePending() const { return wakes_.load() > 0; }
  // Who watches fd, or nullptr.
  LoopClient* WatcherOf(int fd) const {
    auto found = watched_.find(fd);
    return found == watched_.end() ? nullptr : found->second;
  }
  // The wake-up, when one is pending; true when it ran one.
  bool RunWake();
  // Every timer due by now, once each.
  void RunDueTimers();
  // Moves the clock to the nearest timer and runs what is due then; false
  // when no timer is set.
  bool RunNextTimer();
  // Readable for each watched fd that is readable within waitMs (or its
  // peer closed); false when none was.
  bool RunReadable(int waitMs = 0);
  // Runs one timer as if it had run out, whenever it is due.
  void Fire(LoopClient* client, int timer);
  // A timer's period (its delay for a one-shot), or -1 when it is not set.
  int IntervalOf(LoopClient* client, int timer) const;
  bool OneShot(LoopClient* client, int timer) const;

 private:
  struct Timer {
    int ms;
    bool once;
    long long dueMs;
  };
  std::map<int, LoopClient*> watched_;
  std::map<std::pair<LoopClient*, int>, Timer> timers_;
  LoopClient* wakeClient_ = nullptr;
  std::atomic<int> wakes_{0};
};
