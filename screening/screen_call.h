// The screening decision: the program's only policy, over the settings and
// lists of the session it is given. UI thread (the tick). It first takes
// again any list file changed on disk (ListFilesRefresh).
#pragma once

#include "base/call_record.h"

struct Session;

enum ScreenResult {
  SCREEN_RING = 0,
  SCREEN_BLOCK = 1,
  SCREEN_FRIEND = 2,
};

// Tests in fixed order: friend, blocked name, blocked number, toll-free,
// premium rate, name equals number, then the caller's number withheld
// (blockPrivate) and unavailable (blockUnavailable). Logs
// "Friend: %s", "Blocked Name: %s" or "Blocked Number: %s" at level 2 for
// the first three, "Blocked Private Caller" and "Blocked Unavailable Caller"
// for the last two. A call with a withheld (empty) number matches no number
// entry, no area code and no name.
//
// Which callers the last two mean: caller ID gives "P" as the number of a
// caller who withholds it and "O" when it is unavailable (out of area); some
// modems send no number at all instead, and some the reason as the name
// only. So a number "P" is private and "O" unavailable; a call without a
// number is unavailable when its name is "O", else private. Any other number
// is neither, whatever the name says.
//
// reason, when given (kScreenReasonSize bytes), gets why: the text logged, or
// for the blocks that log none "Toll free", "Premium rate" or "Name is
// number"; empty for a call that rings.
constexpr int kScreenReasonSize = 128;
int ScreenCall(Session& session, const CallRecord* record, int areaCode, char* reason = nullptr);
