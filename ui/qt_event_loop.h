// The core's socket services (base/event_loop.h) on the Qt event loop: each
// watched fd is a QSocketNotifier, each timer a QTimer. UI thread only.
#pragma once

#include <QObject>

#include <map>
#include <memory>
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
  bool TimerActive(LoopClient* client, int timer) const override;

 private:
  std::map<int, QSocketNotifier*> notifiers_;
  std::map<std::pair<LoopClient*, int>, QTimer*> timers_;
};
