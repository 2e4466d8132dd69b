// The screening decision: the program's only policy. UI thread (the tick).
#pragma once

#include "base/call_record.h"

enum ScreenResult {
  SCREEN_RING = 0,
  SCREEN_BLOCK = 1,
  SCREEN_FRIEND = 2,
};

// Tests in fixed order: friend, blocked name, blocked number, toll-free,
// premium rate, name equals number. Logs "Friend: %s", "Blocked Name: %s" or
// "Blocked Number: %s" at level 2 for the first three. A call with a
// withheld (empty) number matches no number entry, no area code and no name.
int ScreenCall(const CallRecord* record, int areaCode);
