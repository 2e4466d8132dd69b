/*
 * Tallies one call's RINGs and caller-ID fields, telling calls apart by the silence between them.
 */
#include "screening/ring_tracker.h"

#include <cstring>

#include "base/text.h"

bool IsRingLine(const char* line) {
  while (*line == ' ') line++;
  size_t n = std::strlen(line);
  while (n > 0 && line[n - 1] == ' ') n--;
  return n == 4 && SameIgnoringCase(line, 4, "RING");
}

bool RingTrackerTake(RingTracker* tracker, bool ring, bool field, long long nowMs) {
  if (!ring && !field) return false;
  // Must run before lastMs moves on; a gap of exactly 8000 ms already clears the tally.
  if (nowMs - tracker->lastMs >= kLineIdleAfterRingMs) *tracker = RingTracker{};
  tracker->lastMs = nowMs;
  if (field) tracker->hadField = true;
  if (ring) tracker->rings++;
  return true;
}
