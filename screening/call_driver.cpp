#include "screening/call_driver.h"

#include "base/session.h"
#include "modem/serial_port.h"
#include "platform/clock.h"
#include "screening/call_tick.h"

CallDriver::CallDriver(Session& session, EventLoop* loop, DeviceReader reader)
    : session_(session), loop_(loop), reader_(reader) {}

CallDriver::~CallDriver() { Stop(); }

void CallDriver::Start() {
  if (running_) return;
  running_ = true;
  loop_->SetWakeClient(this);
  // The hang-up countdown counts these ticks: the loop keeps them a period
  // apart.
  loop_->SetTimer(this, kTickTimer, kCallTickMs);
  loop_->SetTimer(this, kReinitTimer, kReinitTickMs);
  // From here on lines are taken as they come, those queued before too.
  QueSetLineQueuedHook(this);
  FollowDevice();
  loop_->Wake();
}

void CallDriver::Stop() {
  if (!running_) return;
  // Once the hook is gone no call of it runs any more, so nothing wakes the
  // loop for us after this.
  QueSetLineQueuedHook(nullptr);
  loop_->SetTimer(this, kTickTimer, 0);
  loop_->SetTimer(this, kReinitTimer, 0);
  loop_->SetTimer(this, kHoldTimer, 0);
  loop_->SetWakeClient(nullptr);
  running_ = false;
  takeAgain_ = false;
  reinitDue_ = false;
  // The port stays read here until it closes: the close's waits for the
  // modem read it themselves (SerialAwaitBytes).
  FollowDevice();
}

void CallDriver::FollowDevice() {
  if (reader_ != kReadOnLoop) return;
  int fd = running_ ? SerialReadHere(&session_.app) : -1;
  if (fd == deviceFd_) return;
  if (deviceFd_ >= 0) loop_->Unwatch(deviceFd_);
  deviceFd_ = fd;
  if (fd >= 0) loop_->Watch(fd, this);
}

void CallDriver::Readable(int fd) {
  if (!running_ || fd != deviceFd_) return;
  // A failed read ends the reading as it ends the receive thread: the
  // device is no longer watched, and the reconnect notices the loss.
  if (!SerialReadReady(&session_.app)) FollowDevice();
  TakeLines();
}

void CallDriver::LineQueued() { loop_->Wake(); }

void CallDriver::TimerFired(int timer) {
  if (!running_) return;
  switch (timer) {
    case kTickTimer:
      Tick();
      break;
    case kReinitTimer:
      Reinit();
      break;
    case kHoldTimer:
      TakeLines();
      break;
  }
}

void CallDriver::Woken() {
  if (running_) TakeLines();
}

void CallDriver::Tick() {
  // A tick inside a run is dropped, as a late timer's missed periods are:
  // the countdown counts ticks.
  if (busy_) return;
  busy_ = true;
  int more = CallTick(session_);
  busy_ = false;
  After(more);
}

void CallDriver::Reinit() {
  if (busy_) {
    reinitDue_ = true;
    return;
  }
  busy_ = true;
  ReinitTick(session_);
  busy_ = false;
  After(0);
}

void CallDriver::TakeLines() {
  // Never a second run inside a box the first one showed: the call being
  // assembled would be taken apart. The first takes what came meanwhile.
  if (busy_) {
    takeAgain_ = true;
    return;
  }
  busy_ = true;
  int more = CallTickTakeLines(session_);
  busy_ = false;
  After(more);
}

void CallDriver::After(int more) {
  if (!running_) return;
  FollowDevice();
  if (more || takeAgain_) {
    takeAgain_ = false;
    loop_->Wake();
  }
  long long deadline = CallTickHoldDeadline(session_);
  if (deadline < 0) {
    loop_->SetTimer(this, kHoldTimer, 0);
  } else {
    long long left = deadline - PlatMonotonicMs();
    loop_->SetOneShot(this, kHoldTimer, left < 0 ? 0 : static_cast<int>(left));
  }
  if (reinitDue_) {
    reinitDue_ = false;
    Reinit();
  }
}
