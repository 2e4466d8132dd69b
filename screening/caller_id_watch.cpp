#include "screening/caller_id_watch.h"

#include <cstring>

#include "base/log.h"
#include "base/text.h"
#include "modem/caller_id_command.h"
#include "modem/reconnect.h"
#include "platform/clock.h"

namespace {

int ringsWithoutField = 0;  // RINGs since the last caller-ID field
long long lastRingMs = 0;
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
  if (fieldTaken) {
    ringsWithoutField = 0;
    tryDue = false;
    CallerIdConfirmed();
    return;
  }
  if (!IsRing(line)) return;
  long long now = PlatMonotonicMs();
  if (now - lastRingMs >= kLineIdleAfterRingMs) ringsWithoutField = 0;  // a new call
  lastRingMs = now;
  if (++ringsWithoutField != 2) return;
  if (!told) {
    told = true;
    LogMessage(
        "No caller ID received: the line may lack the caller-ID service, or the modem needs "
        "another caller-ID command.",
        2);
  }
  tryDue = true;
}

void CallerIdWatchTick(AppContext* app, bool holdPending) {
  if (!tryDue || holdPending || ModemLinkAway()) return;
  if (PlatMonotonicMs() - lastRingMs < kLineIdleAfterRingMs) return;
  tryDue = false;
  ringsWithoutField = 0;
  CallerIdTryNext(app);
}

void CallerIdWatchReset() {
  ringsWithoutField = 0;
  lastRingMs = 0;
  told = false;
  tryDue = false;
}
