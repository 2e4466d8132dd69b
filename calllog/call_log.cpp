#include "calllog/call_log.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "app/app_context.h"
#include "app/log.h"
#include "app/ui_port.h"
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

// The one call waiting to be written. Guarded by callLogMutex.
CallRecord callLogSlot;

// Signalled while a call waits in the slot; reset by the writer, under
// callLogMutex, once the call is written.
PlatEvent* callLogEvent = nullptr;
PlatMutex* callLogMutex = nullptr;
PlatThread* callLogThread = nullptr;

// Written by the UI thread, read by the writer after each wake-up.
std::atomic<int> callLogStop{0};

// The writer's idle wait is unbounded in effect; a time-out just waits again.
constexpr int kIdleWaitMs = 60 * 60 * 1000;
// A post waits this long for a writer that is busy with the previous call.
constexpr int kPostWaitMs = 5000;
// The writer holds the mutex only while it writes one line, so its own wait
// for it is bounded by that, not by a deadline of its own.
constexpr int kWriterLockMs = 24 * 60 * 60 * 1000;

void InitFailure(const char* format) {
  char text[128];
  std::snprintf(text, sizeof text, format, "CallLogInit", PlatLastError());
  LogMessage(text, 1);
  ShowBox(nullptr, text, BOX_ICON_ERROR);
}

// Copies one character of a short field into the line; false once the field's
// terminator was copied, which ends the line there.
bool PutChar(char* line, int column, char ch) {
  line[column] = ch;
  return ch != '\0';
}

// The field's first count characters at column onward, stopping at its end.
bool PutField(char* line, int column, const char* field, int count) {
  for (int i = 0; i < count; i++) {
    if (!PutChar(line, column + i, field[i])) return false;
  }
  return true;
}

void WriteOneCall(const CallRecord* record) {
  PlatFile* file = callLogPath[0] ? PlatFileOpen(callLogPath, PLAT_OPEN_APPEND) : nullptr;
  if (!file) return;  // lost silently; the next call tries again

  char today[9];
  PlatLocalDate(today);
  char line[109];
  FormatCallLogLine(record, today, line);

  // One write per line, so the line and its CR LF land together.
  char fileLine[sizeof line + 2];
  int n = std::snprintf(fileLine, sizeof fileLine, "%s\r\n", line);
  if (n > 0) PlatFileWrite(file, fileLine, static_cast<size_t>(n));
  PlatFileClose(file);
  ListAddLine(line);
}

void WriterBody(void*) {
  PlatLowerThreadPriority();  // a refusal leaves it at normal priority
  for (;;) {
    PlatWaitResult woke = PlatEventWait(callLogEvent, kIdleWaitMs);
    if (woke == PLAT_WAIT_TIMEOUT) continue;
    if (woke != PLAT_WAIT_OK || callLogStop.load()) break;
    if (PlatMutexLock(callLogMutex, kWriterLockMs) != PLAT_WAIT_OK) break;
    if (callLogStop.load()) {
      PlatMutexUnlock(callLogMutex);
      break;
    }
    WriteOneCall(&callLogSlot);
    // Reset before releasing: a post that comes right after sets it again.
    PlatEventReset(callLogEvent);
    PlatMutexUnlock(callLogMutex);
  }
}

}  // namespace

void FormatCallLogLine(const CallRecord* record, const char* today, char line[109]) {
  std::memset(line, ' ', 109);

  size_t numberLength = strnlen(record->number, 23);
  std::memcpy(line, record->number, numberLength);

  // Only the first four characters of the date and time count; a shorter one
  // ends the line at its terminator.
  if (!PutField(line, 26, record->date, 2)) return;
  line[28] = '/';
  if (!PutField(line, 29, record->date + 2, 2)) return;
  line[31] = '/';
  if (!PutField(line, 32, today + 6, 2)) return;
  if (!PutField(line, 36, record->time, 2)) return;
  line[38] = ':';
  if (!PutField(line, 39, record->time + 2, 2)) return;

  size_t nameLength = strnlen(record->name, sizeof record->name - 1);
  std::memcpy(line + 43, record->name, nameLength);
  line[43 + nameLength] = '\0';
}

int CallLogInit() {
  // A data folder with no room left for the file name gives no path: its
  // lines are lost like those of a call log that cannot be opened, rather
  // than written to a cut name.
  int n = std::snprintf(callLogPath, sizeof callLogPath, "%scall_log.txt", gApp.dataFolder);
  if (n < 0 || static_cast<size_t>(n) >= sizeof callLogPath) callLogPath[0] = '\0';
  callLogStop.store(0);
  std::memset(&callLogSlot, 0, sizeof callLogSlot);

  callLogEvent = PlatEventCreate();
  if (!callLogEvent) {
    InitFailure("%s: CreateEvent error, rc %u");
    return 0;
  }
  callLogMutex = PlatMutexCreate();
  if (!callLogMutex) {
    InitFailure("%s: CreateMutex error, rc %u");
    PlatEventDestroy(callLogEvent);
    callLogEvent = nullptr;
    return 0;
  }
  callLogThread = PlatThreadCreateSuspended(WriterBody, nullptr);
  if (!callLogThread) {
    InitFailure("%s: CreateThread error, rc %u");
    PlatMutexDestroy(callLogMutex);
    callLogMutex = nullptr;
    PlatEventDestroy(callLogEvent);
    callLogEvent = nullptr;
    return 0;
  }
  PlatThreadStart(callLogThread);
  return 1;
}

void CallLogPost(const CallRecord* record) {
  if (!record || !callLogMutex) return;
  if (PlatMutexLock(callLogMutex, kPostWaitMs) != PLAT_WAIT_OK) return;
  std::memcpy(&callLogSlot, record, sizeof callLogSlot);
  // The fields are texts; keep each terminated whatever the caller held.
  callLogSlot.date[sizeof callLogSlot.date - 1] = '\0';
  callLogSlot.time[sizeof callLogSlot.time - 1] = '\0';
  callLogSlot.name[sizeof callLogSlot.name - 1] = '\0';
  callLogSlot.number[sizeof callLogSlot.number - 1] = '\0';
  PlatMutexUnlock(callLogMutex);
  PlatEventSet(callLogEvent);
}

void CallLogTerm() {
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
