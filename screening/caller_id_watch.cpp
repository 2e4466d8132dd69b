#include "screening/caller_id_watch.h"

#include <cstring>

#include "base/log.h"
#include "base/text.h"
#include "modem/caller_id_command.h"
#include "modem/reconnect.h"
#include "platform/clock.h"

namespace {

// The call ringing now: its RINGs, and whether a caller-ID field came with
// it. Some modems send the block before the first RING (the IAX software
// modem does), so RINGs after the block do not make a call without caller ID.
int ringsInCall = 0;
bool callHadField = false;
long long lastCallLineMs = 0;  // the last RING or field
bool told = false;    // the notice is written once a run
bool tryDue = false;  // a call rang without caller ID: try the next spelling

bool IsRing(const char* line) {
  while (*line == ' ') line++;
  size_t n = std::strlen(line);
  while (n > 0 && line[n - 1] == ' ') n--;
  return n == 4 && SameIgnoringCase(line, 4, "RING");
}

}  // namespace

void CallerIdWatchLine(const char* line, bool fieldTaken) {
  bool ring = !fieldTaken && IsRing(line);
  if (!fieldTaken && !ring) return;
  long long now = PlatMonotonicMs();
  if (now - lastCallLineMs >= kLineIdleAfterRingMs) {  // a new call
    ringsInCall = 0;
    callHadField = false;
  }
  lastCallLineMs = now;
  if (fieldTaken) {
    callHadField = true;
    tryDue = false;
    CallerIdConfirmed();
    return;
  }
  if (++ringsInCall != 2 || callHadField) return;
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
  if (PlatMonotonicMs() - lastCallLineMs < kLineIdleAfterRingMs) return;
  tryDue = false;
  CallerIdTryNext(app);
}

void CallerIdWatchReset() {
  ringsInCall = 0;
  callHadField = false;
  lastCallLineMs = 0;
  told = false;
  tryDue = false;
}
