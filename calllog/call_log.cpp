#include "calllog/call_log.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/call_events.h"
#include "base/call_log_line.h"
#include "base/log.h"
#include "base/front_end.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/event.h"
#include "platform/file.h"
#include "platform/mutex.h"
#include "platform/priority.h"
#include "platform/thread.h"

namespace {

// Set once by CallLogInit before the writer starts; read by the writer only.
char callLogPath[260];

// Calls waiting to be written, oldest first. Guarded by callLogMutex. A
// single slot would let a call that completes right after another replace it
// before the writer took it, and that call would be missing from the log; a
// tick completes at most a handful of calls, so sixteen never fill up unless
// the disk stalls, and then a post waits (within its bound) for room.
constexpr int kSlots = 16;
CallRecord callLogSlots[kSlots];
int slotHead = 0;
int slotCount = 0;

// Signalled while a call waits; reset by the writer, under callLogMutex, once
// the last waiting call is written.
PlatEvent* callLogEvent = nullptr;
PlatMutex* callLogMutex = nullptr;
PlatThread* callLogThread = nullptr;

// Written by the UI thread, read by the writer after each wake-up.
std::atomic<int> callLogStop{0};

// The writer's idle wait is unbounded in effect; a time-out just waits again.
constexpr int kIdleWaitMs = 60 * 60 * 1000;
// A post waits this long for a writer that is busy with the previous call.
constexpr int kPostWaitMs = 5000;
// How often a post looks again for room while every slot is taken.
constexpr int kRoomPollMs = 5;
// The writer holds the mutex only while it writes one line, so its own wait
// for it is bounded by that, not by a deadline of its own.
constexpr int kWriterLockMs = 24 * 60 * 60 * 1000;

// A start-up failure goes to the program log and to a box of its own.
void InitFailure(const char* text) {
  LogMessage(text, kLogFile);
  ShowBox(text, BOX_ICON_ERROR);
}

// Calls whose line the file did not take (a full disk), written ahead of the
// next call's line. The writer thread's alone.
LogBacklog callLogBacklog;

// Writes one call's line (after any kept ones) and shows it in the list. A
// line the file could not take yet is shown all the same: the call happened,
// and the user may want to block it now. news tells what the program log
// should hear, which the writer says once it has let go of callLogMutex.
void WriteOneCall(const CallRecord* record, LogAppendNews* news) {
  std::memset(news, 0, sizeof *news);
  if (!callLogPath[0]) return;  // lost silently

  char today[9];
  PlatLocalDate(today);
  char line[kCallLineSize];
  FormatCallLogLine(record, today, line);

  // One write per line, so the line and its CR LF land together.
  char fileLine[sizeof line + 2];
  int n = std::snprintf(fileLine, sizeof fileLine, "%s\r\n", line);
  if (n <= 0) return;
  // A file that cannot be opened for another reason than room loses the line
  // silently, and the list does not show it either; the next call tries again.
  if (LogAppendLine(&callLogBacklog, callLogPath, fileLine, news) == LOG_APPEND_LOST) return;
  ListAddLine(line);
}

// The program log hears of a failing call log once, when it starts, and once
// more when the kept calls are in the file again.
void TellNews(const LogAppendNews& news) {
  if (news.startedFailing) {
    LogPrintf(kLogFile, "Error writing %s, errno = %u; calls wait until it can be written",
              callLogPath, static_cast<unsigned>(news.startedFailing));
  }
  if (news.firstDrop) {
    LogPrintf(kLogFile, "%s: more than %d calls wait, the oldest are dropped", callLogPath,
              kBacklogLines);
  }
  if (news.recovered && news.droppedInAll > 0) {
    LogPrintf(kLogFile, "%s written again; %d calls were lost", callLogPath, news.droppedInAll);
  } else if (news.recovered) {
    LogPrintf(kLogFile, "%s written again", callLogPath);
  }
}

// At the stop, the kept calls get one last try; what still cannot be written
// is gone with the program, and said so where it may still be seen.
void FlushAtStop() {
  LogAppendNews news;
  LogAppendLine(&callLogBacklog, callLogPath, nullptr, &news);
  TellNews(news);
  if (callLogBacklog.count == 0) return;
  char text[400];
  std::snprintf(text, sizeof text, "%d calls could not be written to %s", callLogBacklog.count,
                callLogPath);
  LogMessage(text, kLogFile);
  TellStandardError(text);
  LogBacklogReset(&callLogBacklog);
}

void WriterBody() {
  PlatLowerThreadPriority();  // a refusal leaves it at normal priority
  for (;;) {
    PlatWaitResult woke = PlatEventWait(callLogEvent, kIdleWaitMs);
    if (woke == PLAT_WAIT_TIMEOUT) continue;
    if (woke != PLAT_WAIT_OK) break;
    if (PlatMutexLock(callLogMutex, kWriterLockMs) != PLAT_WAIT_OK) break;
    LogAppendNews news{};
    if (slotCount > 0) {
      WriteOneCall(&callLogSlots[slotHead], &news);
      slotHead = (slotHead + 1) % kSlots;
      slotCount--;
    }
    // Calls posted before the stop are still written: the stop ends the
    // writer only once nothing waits.
    bool done = slotCount == 0 && callLogStop.load();
    // Reset before releasing: a post that comes right after sets it again.
    if (slotCount == 0) PlatEventReset(callLogEvent);
    PlatMutexUnlock(callLogMutex);
    // Logged without the mutex, so a post never waits on the program log.
    TellNews(news);
    if (done) break;
  }
  FlushAtStop();
}

// Every call the tick completes, from CallLogInit to CallLogTerm.
class CallLogListener : public CallSubscriber {
 public:
  void CallCompleted(const CallOutcome& outcome) override { CallLogPost(&outcome.call); }
};
CallLogListener callLogListener;

// A step of the start that failed, told with the error it left.
void InitFailed(const char* step) {
  char text[128];
  std::snprintf(text, sizeof text, "%s: %s error, rc %u", "CallLogInit", step, PlatLastError());
  InitFailure(text);
}

}  // namespace

int CallLogInit(const char* dataFolder) {
  // A data folder with no room left for the file name gives no path: its
  // lines are lost like those of a call log that cannot be opened, rather
  // than written to a cut name.
  int n = std::snprintf(callLogPath, sizeof callLogPath, "%s%s", dataFolder, kCallLogFileName);
  if (n < 0 || static_cast<size_t>(n) >= sizeof callLogPath) callLogPath[0] = '\0';
  callLogStop.store(0);
  slotHead = 0;
  slotCount = 0;
  LogBacklogReset(&callLogBacklog);

  callLogEvent = PlatEventCreate();
  if (!callLogEvent) {
    InitFailed("CreateEvent");
    return 0;
  }
  callLogMutex = PlatMutexCreate();
  if (!callLogMutex) {
    InitFailed("CreateMutex");
    PlatEventDestroy(callLogEvent);
    callLogEvent = nullptr;
    return 0;
  }
  callLogThread = PlatThreadCreateSuspended(WriterBody);
  if (!callLogThread) {
    InitFailed("CreateThread");
    PlatMutexDestroy(callLogMutex);
    callLogMutex = nullptr;
    PlatEventDestroy(callLogEvent);
    callLogEvent = nullptr;
    return 0;
  }
  PlatThreadStart(callLogThread);
  SubscribeCalls(&callLogListener);
  return 1;
}

void CallLogPost(const CallRecord* record) {
  if (!record || !callLogMutex) return;
  long long deadline = PlatMonotonicMs() + kPostWaitMs;
  for (;;) {
    long long left = deadline - PlatMonotonicMs();
    if (PlatMutexLock(callLogMutex, static_cast<int>(left < 0 ? 0 : left)) != PLAT_WAIT_OK) return;
    if (slotCount < kSlots) break;
    PlatMutexUnlock(callLogMutex);
    if (PlatMonotonicMs() >= deadline) return;  // the call is not logged
    PlatSleepMs(kRoomPollMs);
  }
  CallRecord& slot = callLogSlots[(slotHead + slotCount) % kSlots];
  std::memcpy(&slot, record, sizeof slot);
  CallRecordTerminate(&slot);
  slotCount++;
  PlatMutexUnlock(callLogMutex);
  PlatEventSet(callLogEvent);
}

void CallLogTerm() {
  UnsubscribeCalls(&callLogListener);
  if (callLogThread) {
    callLogStop.store(1);
    PlatEventSet(callLogEvent);
    PlatThreadJoin(callLogThread);  // the writer never waits for this thread
    callLogThread = nullptr;
  }
  if (callLogEvent) {
    PlatEventDestroy(callLogEvent);
    callLogEvent = nullptr;
  }
  if (callLogMutex) {
    PlatMutexDestroy(callLogMutex);
    callLogMutex = nullptr;
  }
}
