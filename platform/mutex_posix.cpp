#include "platform/mutex.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/error.h"

// A held flag under a plain mutex and a condition variable, rather than
// std::timed_mutex: its timed lock goes through pthread_mutex_clocklock, which
// the thread sanitizer does not see, and the waits stay on the steady clock.
struct PlatMutex {
  std::mutex guard;
  std::condition_variable released;
  bool held = false;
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
  std::unique_lock<std::mutex> hold(mutex->guard);
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  if (!mutex->released.wait_until(hold, deadline, [mutex] { return !mutex->held; })) {
    PlatSetLastError(ETIMEDOUT);
    return PLAT_WAIT_TIMEOUT;
  }
  mutex->held = true;
  return PLAT_WAIT_OK;
}

void PlatMutexUnlock(PlatMutex* mutex) {
  if (!mutex) return;
  {
    std::lock_guard<std::mutex> hold(mutex->guard);
    mutex->held = false;
  }
  mutex->released.notify_one();
}
