// Watching for calls that ring without caller ID. Some modems take the
// configured caller-ID command with "OK" and never report caller ID (they
// want another spelling of it): calls then ring with RING lines alone. When a
// call rings twice with no caller-ID field between the first RING and the
// second, "No caller ID received: the line may lack the caller-ID service,
// or the modem needs another caller-ID command." is logged (level 2, once a
// run) and, once the line is idle again, the next spelling of the caller-ID
// command is sent (modem/caller_id_command.h): one try per spelling per run.
// A later call that brings caller ID confirms it ("Caller ID switched on with
// %s.").
//
// UI thread only: the call processing tick feeds it every line it takes and
// gives it a turn once a second.
#pragma once

#include "screening/ring_tracker.h"

struct AppContext;

// When a call begins and ends: screening/ring_tracker.h. A call whose block
// came before its first RING (as some modems send it) has caller ID however
// many RINGs follow.

// Every line the tick takes; fieldTaken when it was a caller-ID field.
void CallerIdWatchLine(const char* line, bool fieldTaken);
// Once a second; holdPending while a blocked call is held off hook. Sends the
// next spelling when one is due and the line is idle (may block up to 10 s
// per spelling, in ModemCmdRsp).
void CallerIdWatchTick(AppContext* app, bool holdPending);

void CallerIdWatchReset();
