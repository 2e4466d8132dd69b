// The line queue: whole text lines from their producers to the UI thread.
//
// It is the only road by which modem text reaches the program: replies to
// modem commands and caller-ID lines travel through it alike.
//   Producers: the receive thread (modem/serial_port) and the UI thread's feed
//   of lines from other processes (QueAdd).
//   Consumers, both on the UI thread: ModemCmdRsp and the call tick's line
//   handling (QueGet).
//   QueueInit and QueTerm: UI thread, at start-up and shutdown.
//   The line-queued hook: set by the call driver (screening/call_driver.h)
//   on the UI thread; called by QueAdd on the producer's thread (see
//   QueSetLineQueuedHook).
//
// The queue owns a heap copy of each line from QueAdd until QueGet copied it
// out or QueTerm freed it. State below is guarded by queueMutex; every wait for
// it is bounded (5000 ms, 10000 ms for QueTerm) and nothing is logged while it
// is held. All four give 1 for success, 0 for failure.
#pragma once

constexpr int kQueueSlots = 16;
constexpr int kQueueLineMax = 128;  // characters; a QueGet buffer holds 129 bytes

int QueueInit();
// Queues a copy of text, cut to 128 characters. 0 for an empty text, a full
// queue, a failed allocation or a lock that cannot be taken.
int QueAdd(const char* text);
// Copies the oldest line with its NUL into buffer (at least 129 bytes).
int QueGet(char* buffer);
int QueTerm();

// Told after every line QueAdd queued, on the thread that queued it, with
// the queue's lock already let go: the wake-up of the thread that takes the
// lines, so a line is screened as it arrives (a posted event, a write to an
// eventfd). LineQueued must return at once and must not call
// QueSetLineQueuedHook; it may be called from several threads at once, and
// as often as lines come, so it should fold wake-ups that are already
// pending into one.
class LineQueuedHook {
 public:
  virtual void LineQueued() = 0;

 protected:
  ~LineQueuedHook() = default;
};
// Installs hook (nullptr: none). Any thread; once it returns, no call of
// the hook it replaced is running or will start, so that hook may go.
// Independent of QueueInit and QueTerm.
void QueSetLineQueuedHook(LineQueuedHook* hook);

// For tests: number of queued lines (taken under the lock; -1 if it fails).
int QueCount();
// Free slots now, 0 to 16, without waiting for the lock: -1 while it is held
// elsewhere or cannot be had. Logs nothing. Any thread.
int QueFree();
