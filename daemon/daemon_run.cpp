#include "daemon_run.h"

#include <cerrno>

#include "app/control_service.h"
#include "app/feed_service.h"
#include "app/reload.h"
#include "app/session.h"
#include "base/session.h"
#include "base/front_end.h"
#include "base/log.h"
#include "daemon_front_end.h"
#include "net/ncid_service.h"
#include "platform/close_signal.h"
#include "poll_loop.h"
#include "screening/call_driver.h"

namespace {

// The run's services and the call driver on one poll loop, and the close
// signals that end it.
class DaemonHost : public LoopClient {
 public:
  DaemonHost(DaemonFrontEnd* front, int signalFd, Session& session)
      : front_(front),
        session_(session),
        signalFd_(signalFd),
        feed_(&loop_),
        control_(&loop_, session),
        ncid_(&loop_, session),
        // No window to lay out or boxes to run: the loop reads the device.
        driver_(session, &loop_, CallDriver::kReadOnLoop) {}

  int Run() {
    if (!loop_.Ready()) return -1;
    front_->SetShowing(true);

    // As the window: other processes' lines are taken from now on, and the
    // program runs on without them when the socket cannot be had.
    if (!feed_.Start()) LogFeedListenFailed();
    if (!control_.Start()) LogControlListenFailed();
    ncid_.Start();

    if (signalFd_ >= 0) loop_.Watch(signalFd_, this);
    driver_.Start();
    AnnounceRunning(session_);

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
    if (fd != signalFd_) return;
    int hangups = 0;
    int closes = PlatCloseSignalsTake(&hangups);
    if (ended_) return;
    if (closes) {
      LogMessage("Program close message received.", kLogFile);
      ended_ = true;
      // Nothing more is screened here: the close takes what is left.
      driver_.Stop();
    } else if (hangups) {
      // The service manager's reload, between ticks like vexor-ctl's.
      ReloadResult done = ReloadSettingsAndLists(session_);
      if (!done.opening.empty()) ShowBox(done.opening.c_str(), BOX_ICON_ERROR);
      LogPrintf(kLogFile, "SIGHUP: %s", done.text);
    }
  }

 private:
  void TearDown() {
    driver_.Stop();
    feed_.Stop();
    control_.Stop();
    ncid_.Stop();
    if (signalFd_ >= 0) loop_.Unwatch(signalFd_);
    // The list is gone with the window: shutdown's lines reach the log only.
    front_->SetShowing(false);
  }

  DaemonFrontEnd* front_;
  Session& session_;
  int signalFd_;
  PollLoop loop_;
  FeedService feed_;
  ControlService control_;
  NcidService ncid_;
  CallDriver driver_;
  bool ended_ = false;
};

}  // namespace

int RunDaemonLoop(DaemonFrontEnd* front, int signalFd, Session& session) {
  DaemonHost host(front, signalFd, session);
  return host.Run();
}
