// The event loop the core runs on: the Qt window's loop or vexord's poll
// loop. Its clients (the feed and control sockets' services, the call
// driver) own their descriptors; the loop only watches them, runs their
// timers and delivers the wake-up, and calls back. Neither side reads a
// clock of the other's.
//
// Threads: a loop and its clients belong to one thread (the UI thread);
// every call below is made there, callbacks included, but for Wake, which
// any thread may call.
#pragma once

class LoopClient {
 public:
  virtual ~LoopClient() = default;
  // fd, watched for reading, is readable (or its peer closed).
  virtual void Readable(int /*fd*/) {}
  // A timer of this client set with SetTimer or SetOneShot has run out.
  virtual void TimerFired(int /*timer*/) {}
  // The loop was woken (Wake) while this client was its wake client.
  virtual void Woken() {}
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Starts watching fd for reading; Readable(fd) follows each readiness.
  virtual void Watch(int fd, LoopClient* client) = 0;
  // Pauses (false) or resumes (true) a watched fd without forgetting it.
  virtual void SetWatching(int fd, bool on) = 0;
  // Forgets fd before its owner closes it. Safe inside Readable(fd) itself.
  virtual void Unwatch(int fd) = 0;
  // Runs TimerFired(timer) every intervalMs from now; 0 stops it (a one-shot
  // too). Setting a running timer again restarts it. A loop held up past
  // several periods runs the timer once, not once for each period missed.
  virtual void SetTimer(LoopClient* client, int timer, int intervalMs) = 0;
  // Runs TimerFired(timer) once, delayMs from now (0: at the loop's next
  // turn), in place of whatever that timer was set to.
  virtual void SetOneShot(LoopClient* client, int timer, int delayMs) = 0;
  virtual bool TimerActive(LoopClient* client, int timer) const = 0;
  // The client whose Woken the wake-up runs; nullptr: none (a wake-up is
  // then dropped). At most one per loop.
  virtual void SetWakeClient(LoopClient* client) = 0;
  // Any thread, never waits: Woken() of the wake client runs soon on the
  // loop's thread, ahead of the loop's other work where the loop can. Wake-ups
  // that come before it runs fold into one; one that comes while it runs
  // runs it again afterwards.
  virtual void Wake() = 0;
};
