// The call processing tick: the program's heartbeat, run by the main window's
// timers on the UI thread. CallTick every 1000 ms turns queued lines into
// calls, logs and screens them and answers a blocked call; ReinitTick every
// hour re-initialises the modem every eighth counted time. The state below is
// the UI thread's alone; the two ticks never overlap.
//
// Online, CallTick also gives the modem's recovery its turn first
// (modem/reconnect.h: a lost modem is closed and tried again every 5 s) and
// the watch for calls without caller ID its turn last
// (screening/caller_id_watch.h). A hold begun before the modem was lost ends
// without a hang-up command.
//
// Fields of a call that never completed are dropped, with a log line, once
// more than 8 s have passed since the last of them: they belong to a call
// that is over and would otherwise go to the next caller.
#pragma once

#include "base/call_record.h"

extern CallRecord currentCall;  // the call being assembled
extern int hangupCountdown;     // -1: none pending; 1..10 ticks left
extern int reinitCount;         // 0..7

void CallTick(void* window);
void ReinitTick();

// The tray tip for a call count: "Vexor: No calls" for 0, else
// "Vexor: 1 call", "Vexor: 2 calls", ... (at most 127 characters).
void FormatCallTip(int callCount, char tip[128]);

// Start-up state (currentCall zeroed, countdown -1, count 0).
void CallTickReset();

// Shutdown while a blocked call is still held off hook: sends the hang-up
// command at once so the line is never left off hook.
void CallTickHangupNow();

// Shutdown, once the window and its timers are gone and before the lists
// close and the call-log writer stops: the lines already queued are taken as
// CallTick takes them (logged, calls logged, counted and screened), but a
// blocked call is not answered. UI thread.
void CallTickDrain(void* window);
