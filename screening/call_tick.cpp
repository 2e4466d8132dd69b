#include "screening/call_tick.h"

#include <cstdio>
#include <cstring>

#include "base/call_events.h"
#include "base/log.h"
#include "base/session.h"
#include "lists/lookups.h"
#include "modem/line_queue.h"
#include "modem/caller_id_command.h"
#include "modem/modem.h"
#include "modem/reconnect.h"
#include "modem/serial_port.h"
#include "platform/clock.h"
#include "screening/caller_id.h"
#include "screening/caller_id_watch.h"
#include "screening/ring_tracker.h"
#include "screening/screen_call.h"

namespace {

// The call state the tick keeps in the session (base/session.h):
// - holdLosses, the modem's loss count when a blocked call's hold began: a
//   modem lost since then gets no hang-up (the reconnect's init commands put
//   the line on hook);
// - nameBeforeFields, set when the record's name came before any other field
//   of the call it is in: then it may be a name that came too late for the
//   call before, and the call's own NAME line, which modems send last, must
//   still get its chance to replace it. Otherwise a late name would go to the
//   next caller and that caller's own name to the one after, screening each
//   call by its predecessor's name;
// - currentMarks, beside currentCall and cleared with it: whether its number
//   was withheld;
// - lastFieldMs, when currentCall last took a field;
// - ringing, the RINGs of the call ringing now, for the call events;
// - callHeld and holdDeadlineMs, a complete call held for its late name.

// A call's whole block arrives within a second or two, rings between its
// fields included. Fields older than this belong to a call that is over: a
// block cut short, or a name too late for its call. Kept, they would
// complete the next call under someone else's name.
constexpr long long kFieldsOutliveTheirCallMs = 8000;

// Fields that a name held over may have come before.
bool HasFieldsBesideTheName(const Session& session) {
  return session.currentCall.date[0] != '\0' || session.currentCall.time[0] != '\0' ||
         session.currentCall.number[0] != '\0' || session.currentMarks.numberWithheld;
}

void ClearCall(Session& session) {
  std::memset(&session.currentCall, 0, sizeof session.currentCall);
  session.currentMarks = CallerIdMarks{};
  session.nameBeforeFields = false;
}

void DropFieldsOfACallThatIsOver(Session& session) {
  if (!HasFieldsBesideTheName(session) && session.currentCall.name[0] == '\0') return;
  if (PlatMonotonicMs() - session.lastFieldMs <= kFieldsOutliveTheirCallMs) return;
  LogMessage("Incomplete caller ID dropped.", kLogShown);
  ClearCall(session);
}

void HangUp(Session& session) {
  LogMessage("Hanging up.", kLogShown);
  if (!session.offline && ModemLinkLosses() == session.holdLosses) {
    ModemCommand(&session.app, session.app.hangupCmd);
  }
  session.hangupCountdown = -1;
}

// One received line into currentCall; 1 when it completed the call.
int TakeField(Session& session, const char* line) {
  bool hadFields = HasFieldsBesideTheName(session);
  char nameBefore[sizeof session.currentCall.name];
  std::memcpy(nameBefore, session.currentCall.name, sizeof nameBefore);
  int complete = ParseCallerIdLine(line, &session.currentCall, &session.currentMarks);
  if (session.currentMarks.fieldTaken) session.lastFieldMs = PlatMonotonicMs();
  bool ring = !session.currentMarks.fieldTaken && IsRingLine(line);
  RingTrackerTake(&session.ringing, ring, session.currentMarks.fieldTaken, PlatMonotonicMs());
  if (ring) {
    RingEvent event{};
    event.ring = session.ringing.rings;
    event.callerId = session.ringing.hadField;
    std::snprintf(event.line, sizeof event.line, "%s", session.app.lineName);
    PublishRing(event);
  }
  if (!session.offline) {
    ModemLineSeen();
    CallerIdWatchLine(line, session.currentMarks.fieldTaken);
  }
  if (std::strncmp(nameBefore, session.currentCall.name, sizeof nameBefore) != 0) {
    session.nameBeforeFields = !hadFields;
  }
  return complete;
}

// Screens the complete call, answers it when blocked, and tells the call's
// listeners (the call log among them) once the answer is on its way, so that
// nobody's work stands between a blocked caller and the answer.
void CompleteCall(Session& session, bool answer) {
  CallOutcome outcome{};
  outcome.call = session.currentCall;
  session.app.callCount++;
  outcome.callCount = session.app.callCount;
  PlatLocalDateTime(outcome.localDate, outcome.localTime);
  // As the call came: a line renamed later does not rename its calls.
  std::snprintf(outcome.line, sizeof outcome.line, "%s", session.app.lineName);

  const CallRecord& call = session.currentCall;
  int result = ScreenCall(session, &call, LookupAreaCode(session, call.number), outcome.reason);
  outcome.decision = static_cast<CallDecision>(result);
  if (result == SCREEN_BLOCK) {
    if (!answer) {
      // Taking the line off hook now would leave it so: no hang-up follows.
      LogMessage("Closing, call not answered.", kLogShown);
    } else {
      LogMessage("Answering phone...", kLogShown);
      if (session.offline) {
        session.hangupCountdown = kHangupTicks;
        outcome.answered = true;
      } else if (ModemCommand(&session.app, session.app.answerCmd)) {
        session.hangupCountdown = kHangupTicks;
        session.holdLosses = ModemLinkLosses();
        outcome.answered = true;
      }
    }
  }
  // Answered (or not): the call's lines go to the list and the log now, as
  // they would have come, before its listeners hear of it.
  LogDeferredFlush();
  outcome.rings = session.ringing.rings;
  ClearCall(session);
  PublishCall(outcome);
}

// A call that completed without a name (or with one held over from the call
// before) gets one more line: the NAME line modems send last may trail the
// number. It is held, with the event loop running, until that line comes or
// this long has passed.
constexpr int kLateNameWaitMs = 500;
// How often the close looks for that line, with no event loop left to say so.
constexpr int kHoldPollMs = 5;

enum TakeEnd {
  TAKE_EMPTY,  // the queue was found empty and no call is held
  TAKE_HELD,   // the queue is empty and a call waits for its next line
  TAKE_LIMIT,  // stopped at the limit: lines may be left
};

// The lines of the queue in arrival order, each logged and parsed, each
// completed call logged, counted and screened; until *taken reaches limit
// (-1: no limit). A held call takes the next line whatever the limit, and is
// completed without one once its time is over.
TakeEnd TakeLines(Session& session, int limit, bool answer, int* taken) {
  // The lines of a call, and what its decision logs, are written once it is
  // answered: nothing waits for the disk between its last line and ATH1.
  LogDeferral deferLines;
  char line[kQueueLineMax + 1];
  for (;;) {
    if (session.callHeld) {
      if (QueGet(line)) {
        ++*taken;
        LogMessage(line, kLogShown);
        TakeField(session, line);
      } else if (PlatMonotonicMs() < session.holdDeadlineMs) {
        return TAKE_HELD;
      }
      session.callHeld = false;
      CompleteCall(session, answer);
      continue;
    }
    if (limit >= 0 && *taken >= limit) return TAKE_LIMIT;
    DropFieldsOfACallThatIsOver(session);
    if (!QueGet(line)) return TAKE_EMPTY;
    ++*taken;
    LogMessage(line, kLogShown);
    if (!TakeField(session, line)) continue;

    // The name may trail the number; give it one more line's chance.
    if (session.currentCall.name[0] == '\0' || session.nameBeforeFields) {
      session.callHeld = true;
      session.holdDeadlineMs = PlatMonotonicMs() + kLateNameWaitMs;
      continue;
    }
    CompleteCall(session, answer);
  }
}

}  // namespace

void FormatCallTip(int callCount, char tip[128]) {
  if (callCount == 0) {
    std::snprintf(tip, 128, "%s", "Vexor: No calls");
  } else {
    std::snprintf(tip, 128, "%s: %d call%s", "Vexor", callCount, callCount > 1 ? "s" : "");
  }
}

int CallTick(Session& session) {
  if (!session.offline) ModemReconnectTick(&session.app);

  if (session.hangupCountdown > 0) {
    session.hangupCountdown--;
    if (session.hangupCountdown == 0) HangUp(session);
  }

  int more = CallTickTakeLines(session);
  if (!session.offline) CallerIdWatchTick(&session.app, session.hangupCountdown > 0);
  return more;
}

int CallTickTakeLines(Session& session) {
  // At most a full queue at a time, so that a modem that talks without end
  // cannot keep the event loop from running.
  int taken = 0;
  return TakeLines(session, kQueueSlots, true, &taken) == TAKE_LIMIT ? 1 : 0;
}

long long CallTickHoldDeadline(const Session& session) {
  return session.callHeld ? session.holdDeadlineMs : -1;
}

void ReinitTick(Session& session) {
  // The re-initialisation takes the modem's replies from the queue, where a
  // held call's late name may be: the call is completed first, as the tick
  // always had before this one could run (a blocked one answered, so this
  // hour is then not counted).
  if (session.callHeld) {
    int taken = 0;
    while (TakeLines(session, kQueueSlots, true, &taken) == TAKE_HELD) {
      SerialAwaitBytes(&session.app, kHoldPollMs);
    }
  }
  if (session.hangupCountdown > 0) return;
  session.reinitCount++;
  if (session.reinitCount >= kReinitEvery) {
    bool initialized = ModemReinit(&session.app);
    LogMessage(initialized ? "Modem initialized" : "Modem initialize failed!", kLogShown);
    session.reinitCount = 0;
  }
}

void CallTickReset(Session& session) {
  ClearCall(session);
  session.callHeld = false;
  session.holdDeadlineMs = 0;
  session.lastFieldMs = 0;
  session.ringing = RingTracker{};
  session.hangupCountdown = -1;
  session.reinitCount = 0;
  session.holdLosses = 0;
  ModemReconnectReset();
  CallerIdCommandReset();
  CallerIdWatchReset();
}

void CallTickHangupNow(Session& session) {
  if (session.hangupCountdown > 0) HangUp(session);
}

void CallTickDrain(Session& session) {
  // The queue never holds more than its slots: the lines queued before the
  // close are all among the first that many, and a modem that keeps talking
  // cannot hold the close up. No event loop runs any more, so a held call's
  // next line is waited for here, a few milliseconds at a time.
  int taken = 0;
  while (TakeLines(session, kQueueSlots, false, &taken) == TAKE_HELD) {
    SerialAwaitBytes(&session.app, kHoldPollMs);
  }
}
