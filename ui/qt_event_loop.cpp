/*
 * Turns Qt's socket, timer and posted events into LoopClient callbacks. Notifiers are kept by fd
 * and timers by client and number. The connections capture the raw client pointer, so a client
 * must outlive its watches and running timers. Wake and customEvent share one flag, which folds
 * repeated wake-ups into one event.
 */
#include "qt_event_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>

QtEventLoop::QtEventLoop(QObject* parent) : QObject(parent) {}

QtEventLoop::~QtEventLoop() {
  // Watch gives its notifiers no parent, so they have to be deleted here.
  for (auto& [fd, notifier] : notifiers_) delete notifier;
  // The timers are children of this object.
}

void QtEventLoop::Watch(int fd, LoopClient* client) {
  // Watching an fd again replaces its notifier, so one fd never reports to two clients.
  Unwatch(fd);
  QSocketNotifier* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
  connect(notifier, &QSocketNotifier::activated, this, [client, fd] { client->Readable(fd); });
  notifiers_[fd] = notifier;
}

void QtEventLoop::SetWatching(int fd, bool on) {
  auto it = notifiers_.find(fd);
  if (it != notifiers_.end()) it->second->setEnabled(on);
}

void QtEventLoop::Unwatch(int fd) {
  auto it = notifiers_.find(fd);
  if (it == notifiers_.end()) return;
  // We may be inside this notifier's own signal: it goes once that is over.
  it->second->setEnabled(false);
  it->second->deleteLater();
  notifiers_.erase(it);
}

void QtEventLoop::SetTimer(LoopClient* client, int timer, int intervalMs) {
  StartTimer(client, timer, intervalMs, false);
}

void QtEventLoop::SetOneShot(LoopClient* client, int timer, int delayMs) {
  // A negative delay becomes 0, which fires on a coming pass of the event loop; through SetTimer,
  // 0 or less stops the timer instead.
  StartTimer(client, timer, delayMs < 0 ? 0 : delayMs, true);
}

void QtEventLoop::StartTimer(LoopClient* client, int timer, int ms, bool once) {
  auto key = std::make_pair(client, timer);
  auto it = timers_.find(key);
  if (ms <= 0 && !once) {
    if (it != timers_.end()) it->second->stop();
    return;
  }
  // A stopped timer stays in the map and is reused, so timeout is connected once per key and one
  // expiry makes one call. Starting a running timer begins its wait anew.
  QTimer* qtimer;
  if (it == timers_.end()) {
    qtimer = new QTimer(this);
    qtimer->setTimerType(Qt::PreciseTimer);
    connect(qtimer, &QTimer::timeout, this, [client, timer] { client->TimerFired(timer); });
    timers_[key] = qtimer;
  } else {
    qtimer = it->second;
  }
  qtimer->setSingleShot(once);
  qtimer->start(ms);
}

bool QtEventLoop::TimerActive(LoopClient* client, int timer) const {
  auto it = timers_.find(std::make_pair(client, timer));
  return it != timers_.end() && it->second->isActive();
}

void QtEventLoop::SetWakeClient(LoopClient* client) { wakeClient_ = client; }

void QtEventLoop::Wake() {
  // One wake-up serves every call until it is taken.
  if (wakePosted_.exchange(true)) return;
  QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
}

void QtEventLoop::customEvent(QEvent*) {
  // Cleared first, so a wake-up while the client runs brings it back.
  wakePosted_.store(false);
  if (wakeClient_) wakeClient_->Woken();
}
