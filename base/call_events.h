// What became of each call, and each ring, told to whoever listens: the
// call-log writer, the window's tray tip, and any later listener (a call
// history, a network caller-ID server) that a front end subscribes without
// the core knowing of it.
//
// The call processing tick (screening/call_tick.h) publishes: a ring as its
// RING line is taken, a call once it is complete, screened and, when
// blocked, answered. Subscribers are called in the order they subscribed.
//
// Threads: UI thread only, publishing, subscribing and the calls alike. A
// subscriber runs inside the tick, between the lines of a call and the
// next: it must not block, must not show a box or run a nested event loop,
// and hands anything slow to a thread of its own (as the call-log writer
// does). It may subscribe or unsubscribe anyone, itself included, from
// inside its call; one subscribed then hears from the next event on.
#pragma once

#include "base/call_record.h"

// The screening decision, in the order of its results (0 ring, 1 block,
// 2 friend).
enum CallDecision {
  CALL_ALLOWED = 0,
  CALL_BLOCKED = 1,
  CALL_FRIEND = 2,
};

struct CallOutcome {
  // As the caller-ID block gave it (date "MMDD", time "HHMM"), the number
  // as the modem sent it ("P", "O" or empty when withheld).
  CallRecord call;
  CallDecision decision;
  // Why: the screening's own log line ("Friend: MOM", "Blocked Number:
  // CARPET CLEANERS", "Blocked Private Caller", ...), or for the blocks it
  // does not log "Toll free", "Premium rate" and "Name is number"; empty for
  // an allowed call.
  char reason[128];
  // A blocked call taken off hook (its hang-up follows); never for the
  // other decisions, nor for a blocked call at the close.
  bool answered;
  // RINGs seen for this call so far (0 when the block came first).
  int rings;
  // The run's call count with this call in it: 1 for the first.
  int callCount;
  // When the call was complete, by the local clock ("MM/DD/YY",
  // "HH:MM:SS").
  char localDate[9];
  char localTime[9];
  // The line's name from the settings; empty while none is set.
  char line[64];
};

struct RingEvent {
  // 1 for the first RING of a call, 2 for the next, ...
  int ring;
  // Whether caller ID came with this call before this RING.
  bool callerId;
  char line[64];
};

class CallSubscriber {
 public:
  virtual ~CallSubscriber() = default;
  virtual void CallCompleted(const CallOutcome& /*outcome*/) {}
  virtual void Ringing(const RingEvent& /*ring*/) {}
};

// Adding one already subscribed, or removing one that is not, does nothing.
void SubscribeCalls(CallSubscriber* subscriber);
void UnsubscribeCalls(CallSubscriber* subscriber);

void PublishCall(const CallOutcome& outcome);
void PublishRing(const RingEvent& ring);
