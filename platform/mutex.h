// A process-local mutex with a bounded wait, the stand-in for the platform
// mutexes whose waits the core bounds (5000 ms, 10000 ms) and reports as
// "failed" or "timed out".
//
// Any thread may lock and unlock; the thread that locked unlocks.
#pragma once

struct PlatMutex;

enum PlatWaitResult {
  PLAT_WAIT_OK = 0,
  PLAT_WAIT_TIMEOUT = 1,
  PLAT_WAIT_FAILED = 2,
};

PlatMutex* PlatMutexCreate();  // nullptr on failure, PlatLastError set
void PlatMutexDestroy(PlatMutex* mutex);
// Waits at most timeoutMs. PLAT_WAIT_OK means the caller holds the mutex.
PlatWaitResult PlatMutexLock(PlatMutex* mutex, int timeoutMs);
void PlatMutexUnlock(PlatMutex* mutex);

// Test seam. While createFails is set, PlatMutexCreate fails with that error
// code. While forcedWait is not PLAT_WAIT_OK, every PlatMutexLock gives that
// result at once (with forcedError as the last error) without taking the lock.
// Set them only while no other thread of the program waits on a mutex.
struct PlatMutexFaults {
  unsigned createFails = 0;
  PlatWaitResult forcedWait = PLAT_WAIT_OK;
  unsigned forcedError = 0;
};
PlatMutexFaults& PlatMutexFaultsRef();
