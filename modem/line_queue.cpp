#include "modem/line_queue.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "base/log.h"
#include "platform/error.h"
#include "platform/mutex.h"

namespace {

// Guarded by queueMutex.
char* slots[kQueueSlots];
int lineCount = 0;
int writeIndex = 0;
int readIndex = 0;

PlatMutex* queueMutex = nullptr;

// The hook is called under hookMutex, which is its own lock and never the
// queue's: setting a new hook waits for a call in progress, so a hook is
// never used after it was replaced, and QueGet never waits for a wake-up.
std::mutex hookMutex;
LineQueuedHook* lineQueuedHook = nullptr;  // guarded by hookMutex

void TellLineQueued() {
  std::lock_guard<std::mutex> hold(hookMutex);
  if (lineQueuedHook) lineQueuedHook->LineQueued();
}

// Takes the lock; on failure logs "<op>: WaitForSingleObject ..." once the
// wait is over (the lock is not held then) and gives 0.
int TakeLock(const char* op, int timeoutMs) {
  PlatWaitResult wait = PlatMutexLock(queueMutex, timeoutMs);
  if (wait == PLAT_WAIT_OK) return 1;
  if (wait == PLAT_WAIT_TIMEOUT) {
    LogPrintf(kLogFile, "%s: WaitForSingleObject timed out.", op);
  } else {
    LogPrintf(kLogFile, "%s: WaitForSingleObject failed, rc = %u", op, PlatLastError());
  }
  return 0;
}

}  // namespace

int QueueInit() {
  queueMutex = PlatMutexCreate();
  if (!queueMutex) {
    LogPrintf(kLogFile, "QueueInit: CreateMutex failed, rc = %u", PlatLastError());
    return 0;
  }
  // A queue made again after QueTerm starts empty at the first slot, so
  // what is added next is what is taken next.
  lineCount = 0;
  writeIndex = 0;
  readIndex = 0;
  return 1;
}

int QueAdd(const char* text) {
  size_t length = std::strlen(text);
  if (length == 0) return 0;
  if (length > kQueueLineMax) length = kQueueLineMax;

  if (!TakeLock("QueAdd", 5000)) return 0;
  if (lineCount >= kQueueSlots) {
    PlatMutexUnlock(queueMutex);
    return 0;
  }
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) {
    PlatMutexUnlock(queueMutex);
    return 0;
  }
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  slots[writeIndex] = copy;
  writeIndex = (writeIndex + 1) % kQueueSlots;
  lineCount++;
  PlatMutexUnlock(queueMutex);
  TellLineQueued();
  return 1;
}

int QueGet(char* buffer) {
  if (!TakeLock("QueGet", 5000)) return 0;
  if (lineCount == 0) {
    PlatMutexUnlock(queueMutex);
    return 0;
  }
  char* line = slots[readIndex];
  std::strcpy(buffer, line);
  std::free(line);
  slots[readIndex] = nullptr;
  readIndex = (readIndex + 1) % kQueueSlots;
  lineCount--;
  PlatMutexUnlock(queueMutex);
  return 1;
}

int QueTerm() {
  if (!TakeLock("QueTerm", 10000)) return 0;
  int index = readIndex;
  for (int i = 0; i < lineCount; i++) {
    std::free(slots[index]);
    slots[index] = nullptr;
    index = (index + 1) % kQueueSlots;
  }
  lineCount = 0;
  PlatMutexUnlock(queueMutex);
  PlatMutexDestroy(queueMutex);
  queueMutex = nullptr;
  return 1;
}

void QueSetLineQueuedHook(LineQueuedHook* hook) {
  std::lock_guard<std::mutex> hold(hookMutex);
  lineQueuedHook = hook;
}

int QueCount() {
  if (PlatMutexLock(queueMutex, 5000) != PLAT_WAIT_OK) return -1;
  int count = lineCount;
  PlatMutexUnlock(queueMutex);
  return count;
}

int QueFree() {
  // A caller that finds no room asks again later, so a busy lock is no
  // reason to wait.
  if (PlatMutexLock(queueMutex, 0) != PLAT_WAIT_OK) return -1;
  int free = kQueueSlots - lineCount;
  PlatMutexUnlock(queueMutex);
  return free;
}
