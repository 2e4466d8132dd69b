// A test's session back to how start-up makes one (zeroed, no hang-up
// pending), for a case that starts a second run on the same fixture. The
// session's atomics keep it from being assigned, so it is made again in
// place.
#pragma once

#include <new>

#include "base/session.h"

inline void ResetSession(Session& session) {
  session.~Session();
  new (&session) Session{};
}
