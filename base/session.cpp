/*
 * Defines one global session, whose hangupCountdown starts at -1, not 0.
 */
#include "base/session.h"

Session gSession{};
