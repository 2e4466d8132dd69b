// The single-instance lock: one running program per user.
//
// The lock is an exclusive flock on "Trelk.lock" (mode 0600, owned by the
// user, never followed through a symbolic link) in the run-time folder of
// user_folders.h: $XDG_RUNTIME_DIR, else a private folder of our own, which
// is made or checked first. The kernel drops the lock when the process ends,
// so a crashed run never blocks the next start.
//
// Start-up takes it first and releases it as the very last step. Main thread
// only; the lock state below belongs to that thread.
#pragma once

#include <cstddef>

enum InstanceLockResult {
  INSTANCE_LOCK_TAKEN = 1,     // this process holds the lock now
  INSTANCE_LOCK_HELD = 0,      // another process of this user holds it
  INSTANCE_LOCK_FAILED = -1,   // the lock file cannot be had; PlatLastError tells
};

InstanceLockResult InstanceLockTake();
// Releases the lock (nothing when it is not held). The file stays, so that a
// start racing with this end still locks the same file.
void InstanceLockRelease();

// The lock file's path for this user (for messages and tests). 1, or 0 when
// it does not fit size.
int InstanceLockPath(char* destination, size_t size);
