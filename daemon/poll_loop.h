// vexord's event loop (base/event_loop.h): one poll over every watched fd,
// its time-out the nearest timer, its wake-up an event (platform/event.h)
// watched beside them.
// It runs the core's socket services, the call driver and vexord's own
// sources (the signal pipe), all through the same interface.
//
// Main thread only, which is vexord's UI thread, but for Wake.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "base/event_loop.h"

struct PlatEvent;

class PollLoop : public EventLoop {
 public:
  PollLoop();
  ~PollLoop() override;
  PollLoop(const PollLoop&) = delete;
  PollLoop& operator=(const PollLoop&) = delete;

  // False when the wake-up's event could not be made (PlatLastError set).
  bool Ready() const { return wake_ != nullptr; }

  void Watch(int fd, LoopClient* client) override;
  void SetWatching(int fd, bool on) override;
  void Unwatch(int fd) override;
  void SetTimer(LoopClient* client, int timer, int intervalMs) override;
  void SetOneShot(LoopClient* client, int timer, int delayMs) override;
  bool TimerActive(LoopClient* client, int timer) const override;
  void SetWakeClient(LoopClient* client) override;
  void Wake() override;

  // Waits for the next readiness, wake-up or timer (at most maxWaitMs; -1:
  // no limit) and runs its callbacks, the wake-up's first. False when poll
  // failed (errno tells).
  bool RunOnce(int maxWaitMs = -1);

 private:
  struct Watched {
    LoopClient* client;
    bool on;
  };
  struct Timer {
    int intervalMs;  // 0: once
    long long dueMs;
  };
  std::map<int, Watched> watched_;
  std::map<std::pair<LoopClient*, int>, Timer> timers_;
  std::vector<int> ready_;  // reused between rounds
  PlatEvent* wake_ = nullptr;
  LoopClient* wakeClient_ = nullptr;
};
