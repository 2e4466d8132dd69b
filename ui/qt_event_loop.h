// The core's event loop (base/event_loop.h) on Qt's: each watched fd is a
// QSocketNotifier, each timer a precise QTimer (a held call ends on the
// millisecond its wait is over, and the hang-up countdown's ticks stay a
// second apart), and the wake-up an event posted ahead of other posted
// events, so a blocked call waits for nothing else. UI thread only, but for
// Wake.
#pragma once

#include <QObject>

#include <atomic>
#include <map>
#include <utility>

#include "base/event_loop.h"

class QSocketNotifier;
class QTimer;

class QtEventLoop : public QObject, public EventLoop {
 public:
  explicit QtEventLoop(QObject* parent = nullptr);
  ~QtEventLoop() override;

  void Watch(int fd, LoopClient* client) override;
  void SetWatching(int fd, bool on) override;
  void Unwatch(int fd) override;
  void SetTimer(LoopClient* client, int timer, int intervalMs) override;
  void SetOneShot(LoopClient* client, int timer, int delayMs) override;
  bool TimerActive(LoopClient* client, int timer) const override;
  void SetWakeClient(LoopClient* client) override;
  void Wake() override;

 protected:
  // Every event posted to this object is a wake-up, so the event, made on
  // another thread, is never looked at.
  void customEvent(QEvent* event) override;

 private:
  void StartTimer(LoopClient* client, int timer, int ms, bool once);

  std::map<int, QSocketNotifier*> notifiers_;
  std::map<std::pair<LoopClient*, int>, QTimer*> timers_;
  LoopClient* wakeClient_ = nullptr;
  // A wake-up is posted and not yet taken: the only member other threads
  // touch.
  std::atomic<bool> wakePosted_{false};
};
