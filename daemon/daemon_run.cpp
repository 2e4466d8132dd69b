#include "daemon_run.h"

#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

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
#include "poll_loop.h"
#include "screening/call_tick.h"

namespace {

// A periodic timerfd: CLOCK_MONOTONIC, so a change of the wall clock never
// shifts the hang-up countdown. -1 with PlatLastError set.
int PeriodicTimer(int intervalMs) {
  int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) {
    PlatSetLastError(static_cast<unsigned>(errno));
    return -1;
  }
  itimerspec period{};
  period.it_interval.tv_sec = intervalMs / 1000;
  period.it_interval.tv_nsec = static_cast<long>(intervalMs % 1000) * 1000000L;
  period.it_value = period.it_interval;
  if (timerfd_settime(fd, 0, &period, nullptr) != 0) {
    PlatSetLastError(static_cast<unsigned>(errno));
    close(fd);
    return -1;
  }
  return fd;
}

// How many times the timer ran out since the last read.
uint64_t Expirations(int fd) {
  uint64_t count = 0;
  if (read(fd, &count, sizeof count) != sizeof count) return 0;
  return count;
}

// The one-shot timer of a call held for its late name.
constexpr int kHoldTimer = 1;

class DaemonWindow : public LoopClient {
 public:
  DaemonWindow(DaemonFrontEnd* front, int signalFd)
      : front_(front), signalFd_(signalFd), feed_(&loop_), control_(&loop_) {}

  int Run() {
    callFd_ = PeriodicTimer(kCallTickMs);
    reinitFd_ = PeriodicTimer(kReinitTickMs);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) PlatSetLastError(static_cast<unsigned>(errno));
    if (callFd_ < 0 || reinitFd_ < 0 || wakeFd_ < 0) {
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
    loop_.Watch(wakeFd_, this);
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
    if (fd == wakeFd_) {
      // Read first, so a line queued while these are taken wakes us again.
      if (Expirations(fd) > 0 && !ended_) AfterLines(CallTickTakeLines(this));
      return;
    }
    if (fd == callFd_) {
      // One tick per readiness, however many periods went by: the window's
      // timer does not make up for missed ticks either.
      if (Expirations(fd) > 0 && !ended_) AfterLines(CallTick(this));
      return;
    }
    if (fd == reinitFd_) {
      if (Expirations(fd) > 0 && !ended_) ReinitTick();
      return;
    }
  }
  void TimerFired(int timer) override {
    if (timer != kHoldTimer) return;
    loop_.SetTimer(this, kHoldTimer, 0);
    if (!ended_) AfterLines(CallTickTakeLines(this));
  }

 private:
  // The queue's hook, on whichever thread queued the line: an eventfd
  // counts, so wake-ups still pending fold into one.
  static void LinesQueued(void* window) { static_cast<DaemonWindow*>(window)->Wake(); }
  void Wake() {
    uint64_t one = 1;
    ssize_t written = write(wakeFd_, &one, sizeof one);
    (void)written;  // full only when wake-ups are pending anyway
  }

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
    if (wakeFd_ >= 0) {
      loop_.Unwatch(wakeFd_);
      close(wakeFd_);
      wakeFd_ = -1;
    }
    if (callFd_ >= 0) {
      loop_.Unwatch(callFd_);
      close(callFd_);
      callFd_ = -1;
    }
    if (reinitFd_ >= 0) {
      loop_.Unwatch(reinitFd_);
      close(reinitFd_);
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
  int wakeFd_ = -1;  // the line-queued wake-up
  bool ended_ = false;
};

}  // namespace

int RunDaemonWindow(DaemonFrontEnd* front, int signalFd) {
  DaemonWindow window(front, signalFd);
  return window.Run();
}
