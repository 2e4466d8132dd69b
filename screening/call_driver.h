// The call driver: what runs the call processing tick (call_tick.h) on an
// event loop (base/event_loop.h), for every front end alike. The window
// hosts it on Qt's loop, vexord on its poll loop; neither drives the tick
// itself.
//
// From Start to Stop it runs CallTick every kCallTickMs, ReinitTick every
// kReinitTickMs, and the line handling (CallTickTakeLines) whenever the line
// queue says a line was queued (its hook wakes the loop: any thread), again
// at once when a run left lines, and at the deadline of a call held for its
// late name. One at a time: a box shown from inside one of them runs a
// nested event loop, and whatever fires in there waits for the outer one to
// return (a tick that came meanwhile is not made up, as a timer that is late
// is not; lines and the hourly tick are taken right after it).
//
// A driver that reads the device (both front ends' do) also watches the open
// serial port on its loop and reads it there (modem/serial_port.h,
// SerialReadHere): the lines of a burst are taken in the turn they arrive,
// without a hand-over from the receive thread. It takes the reading over
// once the modem answered its init commands (at Start, and after a run that
// opened the port again) and keeps it until the port closes. The window's
// nested loops (a box, a dialog) read it as well: its bytes are read, traced
// and queued while one is open, and the lines wait for the outer run.
//
// Threads: the loop's (the UI thread), but for the queue's hook. One driver
// at a time holds the queue's hook and its loop's wake-up.
#pragma once

#include "base/event_loop.h"
#include "modem/line_queue.h"

struct Session;

// The timers every front end runs the ticks on.
constexpr int kCallTickMs = 1000;
constexpr int kReinitTickMs = 3600000;

class CallDriver : public LoopClient, private LineQueuedHook {
 public:
  // What reads the serial device: the receive thread, or this driver.
  enum DeviceReader { kReceiveThread, kReadOnLoop };
  // It drives the tick of session, whose modem it reads when it reads one.
  CallDriver(Session& session, EventLoop* loop, DeviceReader reader = kReceiveThread);
  ~CallDriver() override;  // stops it
  CallDriver(const CallDriver&) = delete;
  CallDriver& operator=(const CallDriver&) = delete;

  // The timers, the queue's hook and the loop's wake-up; lines queued
  // before are taken at the loop's next turn.
  void Start();
  // None of them from here on; the close takes what is left
  // (CallTickDrain). Safe inside a run of the tick: the run ends as it
  // would, and nothing follows it.
  void Stop();
  bool Running() const { return running_; }

  // Its timers on the loop.
  enum Timer { kTickTimer = 1, kReinitTimer, kHoldTimer };
  void TimerFired(int timer) override;
  void Woken() override;
  void Readable(int fd) override;  // the device, when it reads it

 private:

  void LineQueued() override;  // the queue's hook: any thread
  void Tick();
  void Reinit();
  void TakeLines();
  // After a run: the work that waited for it, again soon when lines were
  // left, and the hold timer set to the held call's deadline (or stopped).
  void After(int more);
  // Watches the open port's device, when this driver reads it, and forgets
  // one that closed or whose reading ended.
  void FollowDevice();

  Session& session_;
  EventLoop* loop_;
  DeviceReader reader_;
  int deviceFd_ = -1;  // the device watched, -1: none
  bool running_ = false;
  // One of the three runs (a box it shows may run a nested loop).
  bool busy_ = false;
  // What came while it ran: the lines, the hourly tick.
  bool takeAgain_ = false;
  bool reinitDue_ = false;
};
