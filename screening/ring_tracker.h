// The call ringing now, as the lines the tick takes show it: its RINGs and
// whether a caller-ID field came with it. A call's lines come close
// together; after kLineIdleAfterRingMs without a RING or a field the line is
// idle, and the next RING or field begins a new call. Some modems send the
// block before the first RING, so a field may open a call as well.
//
// A plain value with no clock of its own; its owner (the caller-ID watch,
// the tick's ring events) keeps it on the UI thread.
#pragma once

#include "base/call_progress.h"  // RingTracker

// The line is idle again this long after its last RING or caller-ID field.
constexpr long long kLineIdleAfterRingMs = 8000;

// A "RING" line, blanks around it and letter case aside.
bool IsRingLine(const char* line);

// Takes one line, a RING (ring) or a caller-ID field (field), at nowMs;
// other lines change nothing. True when it was one of the two.
bool RingTrackerTake(RingTracker* tracker, bool ring, bool field, long long nowMs);
