/*
 * Reads the wall and monotonic clocks through PlatSys, with the test overrides laid on top. Local
 * texts and epoch seconds all start from Now, so one pin moves them together, while
 * PlatMonotonicMs ignores the pin and adds an offset that only grows. Pin and offset are shared by
 * all threads.
 */
#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/syscalls.h"

namespace {

std::atomic<bool> gPinned{false};
std::atomic<long long> gPinnedSeconds{0};
std::atomic<long long> gMonotonicAheadMs{0};
// Per thread, so that turning it on in a test leaves the program's other
// threads sleeping as they would.
thread_local bool tSleepAdvancesClock = false;

time_t Now() {
  return gPinned.load() ? static_cast<time_t>(gPinnedSeconds.load()) : PlatSys().time(nullptr);
}

struct tm LocalNow() {
  time_t now = Now();
  struct tm parts{};
  PlatSys().localtime_r(&now, &parts);
  return parts;
}

void FormatDate(const struct tm& t, char destination[9]) {
  // The remainders hold each field to two digits, so the text fits 9 bytes; tm_year counts from
  // 1900, so 2025 is 125 and prints 25.
  unsigned month = static_cast<unsigned>(t.tm_mon + 1) % 100;
  unsigned day = static_cast<unsigned>(t.tm_mday) % 100;
  unsigned year = static_cast<unsigned>(t.tm_year) % 100;
  std::snprintf(destination, 9, "%02u/%02u/%02u", month, day, year);
}

void FormatTime(const struct tm& t, char destination[9]) {
  unsigned hour = static_cast<unsigned>(t.tm_hour) % 100;
  unsigned minute = static_cast<unsigned>(t.tm_min) % 100;
  unsigned second = static_cast<unsigned>(t.tm_sec) % 100;
  std::snprintf(destination, 9, "%02u:%02u:%02u", hour, minute, second);
}

}  // namespace

void PlatLocalDate(char destination[9]) { FormatDate(LocalNow(), destination); }

void PlatLocalTime(char destination[9]) { FormatTime(LocalNow(), destination); }

void PlatLocalDateTime(char date[9], char timeText[9]) {
  struct tm t = LocalNow();
  FormatDate(t, date);
  FormatTime(t, timeText);
}

long long PlatUtcSeconds() { return static_cast<long long>(Now()); }

long long PlatLocalSeconds() {
  time_t now = Now();
  struct tm parts{};
  PlatSys().localtime_r(&now, &parts);
  // tm_gmtoff is seconds east of UTC: five hours west adds -18000.
  return static_cast<long long>(now) + parts.tm_gmtoff;
}

long long PlatMonotonicMs() {
  struct timespec ts;
  PlatSys().clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 +
         gMonotonicAheadMs.load();
}

void PlatSleepMs(int milliseconds) {
  if (milliseconds <= 0) return;
  if (tSleepAdvancesClock) {
    PlatMonotonicAdvance(milliseconds);
    return;
  }
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  // 1500 ms becomes 1 s and 500000000 ns, as tv_nsec must stay below a full second.
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // nanosleep writes the time left back into ts, so a retry sleeps only the remainder.
  while (PlatSys().nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void PlatClockPin(long long epochSeconds) {
  // The moment is stored before the flag, so a thread that sees the flag never reads the initial
  // 0.
  gPinnedSeconds.store(epochSeconds);
  gPinned.store(true);
}

void PlatClockUnpin() { gPinned.store(false); }

void PlatMonotonicAdvance(long long milliseconds) {
  if (milliseconds > 0) gMonotonicAheadMs.fetch_add(milliseconds);
}

void PlatSleepAdvancesClock(bool on) { tSleepAdvancesClock = on; }
