#include "platform/mutex.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <new>

#include "platform/error.h"

struct PlatMutex {
  std::timed_mutex lock;
};

namespace {

PlatMutexFaults gFaults;

}  // namespace

PlatMutexFaults& PlatMutexFaultsRef() { return gFaults; }

PlatMutex* PlatMutexCreate() {
  if (gFaults.createFails != 0) {
    PlatSetLastError(gFaults.createFails);
    return nullptr;
  }
  PlatMutex* mutex = new (std::nothrow) PlatMutex;
  if (!mutex) PlatSetLastError(ENOMEM);
  return mutex;
}

void PlatMutexDestroy(PlatMutex* mutex) { delete mutex; }

PlatWaitResult PlatMutexLock(PlatMutex* mutex, int timeoutMs) {
  if (gFaults.forcedWait != PLAT_WAIT_OK) {
    PlatSetLastError(gFaults.forcedError);
    return gFaults.forcedWait;
  }
  if (!mutex) {
    PlatSetLastError(EINVAL);
    return PLAT_WAIT_FAILED;
  }
  if (mutex->lock.try_lock_for(std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs))) {
    return PLAT_WAIT_OK;
  }
  PlatSetLastError(ETIMEDOUT);
  return PLAT_WAIT_TIMEOUT;
}

void PlatMutexUnlock(PlatMutex* mutex) {
  if (mutex) mutex->lock.unlock();
}
