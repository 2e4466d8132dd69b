// Local date and time texts, a monotonic clock, and sleeps.
//
// Any thread may call these. Tests pin the local clock with PlatClockPin so
// that time-stamped texts come out the same on every run, move the monotonic
// clock with PlatMonotonicAdvance, and turn their own thread's sleeps into
// moves of that clock with PlatSleepAdvancesClock.
#pragma once

// "MM/DD/YY" (8 characters and a NUL).
void PlatLocalDate(char destination[9]);
// "HH:MM:SS", 24-hour clock (8 characters and a NUL).
void PlatLocalTime(char destination[9]);
// Both texts of one and the same moment, so a text stamped at midnight never
// pairs one day's date with the other day's time.
void PlatLocalDateTime(char date[9], char timeText[9]);

// Seconds since the epoch now, and the same moment read as the local
// wall clock (the UTC offset of the local time zone added); both follow
// PlatClockPin.
long long PlatUtcSeconds();
long long PlatLocalSeconds();

// Milliseconds of a clock that never jumps; for time-outs and measurements.
long long PlatMonotonicMs();

// Sleeps at least this long (nothing for 0 or less); a signal does not cut
// it short. Under PlatSleepAdvancesClock, on that thread, it does not sleep.
void PlatSleepMs(int milliseconds);

// Test seam: from now on the local clock reads this moment (seconds since the
// epoch, read in the local time zone). PlatClockUnpin returns to the real clock.
void PlatClockPin(long long epochSeconds);
void PlatClockUnpin();

// Test seam: the monotonic clock reads this many milliseconds later from now
// on (it still never goes back), so a test of a time-out need not sleep it.
void PlatMonotonicAdvance(long long milliseconds);

// Test seam: while on, PlatSleepMs on the calling thread returns at once and
// moves the monotonic clock forward by the time asked for, as if it had slept
// exactly that long; other threads (a receive thread, a writer, a test's own
// helpers) still sleep for real, and waits on locks, events and devices stay
// real everywhere. Only a wait that polls for something already there, or
// for what can never come, is made exact and fast by it. Off with false.
void PlatSleepAdvancesClock(bool on);
