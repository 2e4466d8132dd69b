#include "screening/caller_id_watch.h"

#include "base/log.h"
#include "modem/caller_id_command.h"
#include "modem/reconnect.h"
#include "platform/clock.h"
#include "screening/ring_tracker.h"

namespace {

// The call ringing now. Some modems send the block before the first RING
// (the IAX software modem does), so RINGs after the block do not make a call
// without caller ID.
RingTracker call;
bool told = false;    // the notice is written once a run
bool tryDue = false;  // a call rang without caller ID: try the next spelling

}  // namespace

void CallerIdWatchLine(const char* line, bool fieldTaken) {
  bool ring = !fieldTaken && IsRingLine(line);
  if (!RingTrackerTake(&call, ring, fieldTaken, PlatMonotonicMs())) return;
  if (fieldTaken) {
    tryDue = false;
    CallerIdConfirmed();
    return;
  }
  if (call.rings != 2 || call.hadField) return;
  if (!told) {
    told = true;
    LogMessage(
        "No caller ID received: the line may lack the caller-ID service, or the modem needs "
        "another caller-ID command.",
        kLogShown);
  }
  tryDue = true;
}

void CallerIdWatchTick(AppContext* app, bool holdPending) {
  if (!tryDue || holdPending || ModemLinkAway()) return;
  if (PlatMonotonicMs() - call.lastMs < kLineIdleAfterRingMs) return;
  tryDue = false;
  CallerIdTryNext(app);
}

void CallerIdWatchReset() {
  call = RingTracker{};
  told = false;
  tryDue = false;
}
