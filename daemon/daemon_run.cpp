#include "daemon_run.h"

#include <cerrno>

#include "app/control_service.h"
#include "app/feed_service.h"
#include "app/reload.h"
#include "app/session.h"
#include "base/app_context.h"
#include "base/front_end.h"
#include "base/log.h"
#include "daemon_front_end.h"
#include "modem/line_queue.h"
#include "platform/clock.h"
#include "platform/close_signal.h"
#include "platform/error.h"
#include "platform/event.h"
#include "platform/periodic_timer.h"
#include "poll_loop.h"
#include "screening/call_tick.h"

namespace {

// The one-shot timer of a call held for its late name.
constexpr int kHoldTimer = 1;

class DaemonWindow : public LoopClient {
 public:
  DaemonWindow(DaemonFrontEnd* front, int signalFd)
      : front_(front), signalFd_(signalFd), feed_(&loop_), control_(&loop_) {}

  int Run() {
    callFd_ = PlatPeriodicTimerCreate(kCallTickMs);
    reinitFd_ = PlatPeriodicTimerCreate(kReinitTickMs);
    wake_ = PlatEventCreate();
    if (callFd_ < 0 || reinitFd_ < 0 || !wake_) {
      TearDown();
      return -1;
    }
    gApp.mainWindow = this;
    front_->SetShowing(true);

    // As the window: other processes' lines are taken from now on, and the
    // program runs on without them when the socket cannot be had.
    if (!feed_.Start()) LogFeedListenFailed();
    if (!control_.Start()) LogControlListenFailed();

    loop_.Watch(callFd_, this);
    loop_.Watch(reinitFd_, this);
    if (signalFd_ >= 0) loop_.Watch(signalFd_, this);
    // From here on lines are taken as they come, those queued before too.
    loop_.Watch(PlatEventFd(wake_), this);
    QueSetLineQueuedHook(&DaemonWindow::LinesQueued, this);
    Wake();
    AnnounceRunning();

    while (!ended_) {
      if (!loop_.RunOnce()) {
        LogPrintf(kLogFile, "poll failed, errno = %d", errno);
        break;
      }
    }
    TearDown();
    return 0;
  }

  void Readable(int fd) override {
    if (fd == signalFd_) {
      int hangups = 0;
      int closes = PlatCloseSignalsTake(&hangups);
      if (ended_) return;
      if (closes) {
        LogMessage("Program close message received.", kLogFile);
        ended_ = true;
      } else if (hangups) {
        // The service manager's reload, between ticks like vexor-ctl's.
        ReloadResult done = ReloadSettingsAndLists();
        if (!done.opening.empty()) ShowBox(nullptr, done.opening.c_str(), BOX_ICON_ERROR);
        LogPrintf(kLogFile, "SIGHUP: %s", done.text);
      }
      return;
    }
    if (fd == PlatEventFd(wake_)) {
      // Read first, so a line queued while these are taken wakes us again.
      if (PlatEventReset(wake_) && !ended_) AfterLines(CallTickTakeLines(this));
      return;
    }
    if (fd == callFd_) {
      // One tick per readiness, however many periods went by: the window's
      // timer does not make up for missed ticks either.
      if (PlatPeriodicTimerTake(fd) > 0 && !ended_) AfterLines(CallTick(this));
      return;
    }
    if (fd == reinitFd_) {
      if (PlatPeriodicTimerTake(fd) > 0 && !ended_) ReinitTick();
      return;
    }
  }
  void TimerFired(int timer) override {
    if (timer != kHoldTimer) return;
    loop_.SetTimer(this, kHoldTimer, 0);
    if (!ended_) AfterLines(CallTickTakeLines(this));
  }

 private:
  // The queue's hook, on whichever thread queued the line: wake-ups still
  // pending fold into one.
  static void LinesQueued(void* window) { static_cast<DaemonWindow*>(window)->Wake(); }
  void Wake() { PlatEventSet(wake_); }

  // More lines left (a run takes at most a queue's worth): once more after
  // the loop has run. A call held for its name: taken again at its deadline.
  void AfterLines(int more) {
    if (ended_) return;
    if (more) Wake();
    long long deadline = CallTickHoldDeadline();
    if (deadline < 0) {
      loop_.SetTimer(this, kHoldTimer, 0);
      return;
    }
    long long left = deadline - PlatMonotonicMs();
    loop_.SetTimer(this, kHoldTimer, left < 1 ? 1 : static_cast<int>(left));
  }

  void TearDown() {
    // No wake-up reaches us from here on; the close takes what is left.
    QueSetLineQueuedHook(nullptr, nullptr);
    loop_.SetTimer(this, kHoldTimer, 0);
    if (wake_) {
      loop_.Unwatch(PlatEventFd(wake_));
      PlatEventDestroy(wake_);
      wake_ = nullptr;
    }
    if (callFd_ >= 0) {
      loop_.Unwatch(callFd_);
      PlatPeriodicTimerClose(callFd_);
      callFd_ = -1;
    }
    if (reinitFd_ >= 0) {
      loop_.Unwatch(reinitFd_);
      PlatPeriodicTimerClose(reinitFd_);
      reinitFd_ = -1;
    }
    feed_.Stop();
    control_.Stop();
    if (signalFd_ >= 0) loop_.Unwatch(signalFd_);
    // The list is gone with the window: shutdown's lines reach the log only.
    front_->SetShowing(false);
    if (gApp.mainWindow == this) gApp.mainWindow = nullptr;
  }

  DaemonFrontEnd* front_;
  int signalFd_;
  PollLoop loop_;
  FeedService feed_;
  ControlService control_;
  int callFd_ = -1;
  int reinitFd_ = -1;
  PlatEvent* wake_ = nullptr;  // the line-queued wake-up
  bool ended_ = false;
};

}  // namespace

int RunDaemonWindow(DaemonFrontEnd* front, int signalFd) {
  DaemonWindow window(front, signalFd);
  return window.Run();
}
