// What a socket service of the core (the feed and the control socket) asks of
// the event loop that runs it: the Qt window's loop or vexord's poll loop.
// The service owns its descriptors; the loop only watches them and calls
// back. Neither side reads a clock of the other's.
//
// Threads: a loop and the services it runs belong to one thread (the UI
// thread); every call below is made there, callbacks included.
#pragma once

class LoopClient {
 public:
  virtual ~LoopClient() = default;
  // fd, watched for reading, is readable (or its peer closed).
  virtual void Readable(int fd) = 0;
  // A timer of this client set with SetTimer has run out; it repeats.
  virtual void TimerFired(int timer) = 0;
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
  // Runs TimerFired(timer) every intervalMs from now; 0 stops it. Setting a
  // running timer again restarts it.
  virtual void SetTimer(LoopClient* client, int timer, int intervalMs) = 0;
  virtual bool TimerActive(LoopClient* client, int timer) const = 0;
};
