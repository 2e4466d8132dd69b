// The single-instance locks: one running program per user, and one program
// per data folder, whatever the environment of either.
//
// Each lock is a flock on a file (mode 0600, owned by the user, never
// followed through a symbolic link) that stays where it is:
// - "Trelk.lock" in the run-time folder of user_folders.h ($XDG_RUNTIME_DIR,
//   else a private folder of our own, which is made or checked first);
// - "vexor.lock" in the data folder, which a program of another environment
//   (no XDG_RUNTIME_DIR: cron, sudo -u, ssh) shares with us all the same.
// The kernel drops a lock when the process ends, so a crashed run never
// blocks the next start.
//
// A program holds both exclusively: start-up takes the run-time lock first
// and the data folder's once it has found the folder, and releases them as
// its very last step. An offline vexor-ctl edit holds both shared, plus
// "vexor-ctl.lock" in the data folder exclusively, so that edits exclude one
// another and a program, while a program starting meanwhile can tell the
// edit (INSTANCE_LOCK_EDITING, gone in a moment) from another program
// (INSTANCE_LOCK_HELD).
//
// Main thread only; the lock state below belongs to that thread.
#pragma once

#include <cstddef>

enum InstanceLockResult {
  INSTANCE_LOCK_TAKEN = 1,     // this process holds the lock now
  INSTANCE_LOCK_HELD = 0,      // another program of this user holds it
  INSTANCE_LOCK_FAILED = -1,   // the lock file cannot be had; PlatLastError tells
  INSTANCE_LOCK_EDITING = 2,   // only offline vexor-ctl edits hold it
};

// The program's run-time lock.
InstanceLockResult InstanceLockTake();
// Releases the lock (nothing when it is not held). The file stays, so that a
// start racing with this end still locks the same file.
void InstanceLockRelease();

// The lock file's path for this user (for messages and tests). 1, or 0 when
// it does not fit size.
int InstanceLockPath(char* destination, size_t size);

// The program's lock of the data folder dataFolder (with or without its
// trailing "/"), taken after InstanceLockTake. Released as that one.
InstanceLockResult DataFolderLockTake(const char* dataFolder);
void DataFolderLockRelease();

// vexor-ctl's offline edit: every lock shared, the edit lock exclusive. With
// dataFolder nullptr (there is none) only the run-time lock, which still
// tells whether a program of this environment runs; for a service
// (user_folders.h) whose run-time folder is gone with it, the data folder's
// locks alone (none at all without a data folder). HELD when a program or
// another edit holds any of them; nothing is kept then.
InstanceLockResult EditLocksTake(const char* dataFolder);
void EditLocksRelease();

// The names of the data folder's lock files (for tests and the man pages).
inline constexpr char kDataFolderLockName[] = "vexor.lock";
inline constexpr char kEditLockName[] = "vexor-ctl.lock";
