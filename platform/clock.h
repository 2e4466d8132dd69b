// Local date and time texts, a monotonic clock, and sleeps.
//
// Any thread may call these. Tests pin the local clock with PlatClockPin so
// that time-stamped texts come out the same on every run.
#pragma once

// "MM/DD/YY" (8 characters and a NUL).
void PlatLocalDate(char destination[9]);
// "HH:MM:SS", 24-hour clock (8 characters and a NUL).
void PlatLocalTime(char destination[9]);
// Both texts of one and the same moment, so a text stamped at midnight never
// pairs one day's date with the other day's time.
void PlatLocalDateTime(char date[9], char timeText[9]);

// Milliseconds of a clock that never jumps; for time-outs and measurements.
long long PlatMonotonicMs();

void PlatSleepMs(int milliseconds);

// Test seam: from now on the local clock reads this moment (seconds since the
// epoch, read in the local time zone). PlatClockUnpin returns to the real clock.
void PlatClockPin(long long epochSeconds);
void PlatClockUnpin();

// Test seam: the monotonic clock reads this many milliseconds later from now
// on (it still never goes back), so a test of a time-out need not sleep it.
void PlatMonotonicAdvance(long long milliseconds);
