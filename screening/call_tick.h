// The call processing tick: the program's heartbeat and its line handling,
// run by the call driver (screening/call_driver.h) on the UI thread. The
// line handling turns queued lines into calls, logs and screens them,
// answers a blocked call and publishes what became of each call and each
// RING (base/call_events.h: the call log, the tray tip and other listeners
// take them from there); CallTickTakeLines runs it as soon as lines come,
// and CallTick every 1000 ms runs it after what is counted in ticks (the
// hang-up countdown). ReinitTick every hour re-initialises the modem every
// eighth counted time; a call held for its name is completed first (its
// reply lines come through the queue).
//
// Threads: every function here is the UI thread's (the thread that runs the
// event loop), and so is the state below. None of them may run while
// another one runs: a box shown from inside one runs a nested event loop,
// and nothing may call in from there (the driver takes the lines once the
// outer call has returned).
//
// A call that completes without a name (or with a name held over from the
// call before) is held for one more line, since modems send the NAME line
// last: the line already queued is taken at once; otherwise the call is held
// until the next line comes or 500 ms have passed, whichever is first, and
// the event loop runs meanwhile. CallTickHoldDeadline says when; the driver
// runs CallTickTakeLines at that moment.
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

// A blocked call is held off hook for this many ticks, then hung up.
inline constexpr int kHangupTicks = 10;
// ReinitTick re-initialises the modem every this many times it counts.
inline constexpr int kReinitEvery = 8;

struct Session;

// Each function works on the session it is given: its call state
// (currentCall, the call being assembled, and what the tick knows of it
// beside the record; hangupCountdown, -1 for none pending, else
// 1..kHangupTicks ticks left; reinitCount, 0..kReinitEvery - 1), its
// settings, lists and modem.

// The one-second tick: the modem-loss report, the hang-up countdown, then
// the line handling as CallTickTakeLines. Its result is that of
// CallTickTakeLines.
int CallTick(Session& session);
void ReinitTick(Session& session);

// The line handling alone: takes the queued lines in order, at most a full
// queue's worth, and completes a held call whose next line came or whose
// time is over. 1 when it stopped with lines perhaps left (run it again once
// the event loop has had its turn), 0 when it found the queue empty.
int CallTickTakeLines(Session& session);
// When the held call is to be completed without its next line
// (PlatMonotonicMs), or -1 when no call is held.
long long CallTickHoldDeadline(const Session& session);

// The tray tip for a call count (CallOutcome::callCount): "Vexor: No calls"
// for 0, else "Vexor: 1 call", "Vexor: 2 calls", ... (at most 127
// characters).
void FormatCallTip(int callCount, char tip[128]);

// Start-up state of session's call (currentCall zeroed, no call held,
// countdown -1, count 0), and of the modem's recovery and caller-ID command
// tries.
void CallTickReset(Session& session);

// Shutdown while a blocked call is still held off hook: sends the hang-up
// command at once so the line is never left off hook.
void CallTickHangupNow(Session& session);

// Shutdown, once the driver has stopped and before the lists close and the
// call-log writer stops: the lines already queued are taken as
// CallTick takes them (logged, calls logged, counted and screened; a held
// call's next line waited for here, up to its 500 ms), but a blocked call is
// not answered. UI thread.
void CallTickDrain(Session& session);
