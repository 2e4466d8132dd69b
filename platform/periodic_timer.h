// Periodic timers that an event loop (base/event_loop.h) watches like any
// other descriptor: vexord's one-second tick and its hourly
// re-initialisation. They run on the monotonic clock, so a change of the
// wall clock never shifts the hang-up countdown.
//
// The thread that made a timer takes its periods and closes it.
#pragma once

// A timer whose descriptor becomes readable each time intervalMs has passed,
// from now on: the descriptor, or -1 with PlatLastError set.
int PlatPeriodicTimerCreate(int intervalMs);
// How many periods ended since the last call (it makes the descriptor
// unreadable again); 0 when none did or the timer cannot be read.
unsigned long long PlatPeriodicTimerTake(int timer);
// Nothing for -1.
void PlatPeriodicTimerClose(int timer);
