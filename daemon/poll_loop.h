// vexord's event loop: one poll over every watched fd, its time-out the
// nearest timer. It runs the core's socket services (base/event_loop.h) and
// vexord's own sources (the tick timerfds, the signal pipe), all through the
// same Watch; a later source (an eventfd that wakes the tick when a line is
// queued, a one-shot deadline) is one more Watch or SetTimer.
//
// Main thread only, which is vexord's UI thread.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "base/event_loop.h"

class PollLoop : public EventLoop {
 public:
  void Watch(int fd, LoopClient* client) override;
  void SetWatching(int fd, bool on) override;
  void Unwatch(int fd) override;
  void SetTimer(LoopClient* client, int timer, int intervalMs) override;
  bool TimerActive(LoopClient* client, int timer) const override;

  // Waits for the next readiness or timer (at most maxWaitMs; -1: no limit)
  // and runs its callbacks. False when poll failed (errno tells).
  bool RunOnce(int maxWaitMs = -1);

 private:
  struct Watched {
    LoopClient* client;
    bool on;
  };
  struct Timer {
    int intervalMs;
    long long dueMs;
  };
  std::map<int, Watched> watched_;
  std::map<std::pair<LoopClient*, int>, Timer> timers_;
  std::vector<int> ready_;  // reused between rounds
};
