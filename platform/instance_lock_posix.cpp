#include "platform/instance_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/syscalls.h"
#include "platform/user_folders.h"

namespace {

int gRunFd = -1;     // Trelk.lock
int gFolderFd = -1;  // vexor.lock
int gEditFd = -1;    // vexor-ctl.lock

// Locks path, made if need be, with operation (LOCK_EX or LOCK_SH) into *fd.
InstanceLockResult LockFile(const char* path, int operation, int* fd) {
  // O_NOFOLLOW and the owner check below: even in a folder of our own, a
  // file that is not what we make is never locked.
  int opened = PlatSys().open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (opened < 0) {
    PlatSetLastError(static_cast<unsigned>(errno));
    return INSTANCE_LOCK_FAILED;
  }
  struct stat st;
  if (PlatSys().fstat(opened, &st) != 0) {
    PlatSetLastError(static_cast<unsigned>(errno));
    PlatSys().close(opened);
    return INSTANCE_LOCK_FAILED;
  }
  if (st.st_uid != PlatSys().geteuid() || !S_ISREG(st.st_mode)) {
    // Someone else's file: locking it would let them keep us from starting.
    PlatSys().close(opened);
    PlatSetLastError(EACCES);
    return INSTANCE_LOCK_FAILED;
  }
  if (PlatSys().flock(opened, operation | LOCK_NB) == 0) {
    *fd = opened;
    return INSTANCE_LOCK_TAKEN;
  }
  int error = errno;
  if (error != EWOULDBLOCK) {
    PlatSys().close(opened);
    PlatSetLastError(static_cast<unsigned>(error));
    return INSTANCE_LOCK_FAILED;
  }
  // Edits hold the lock shared: a shared lock goes through beside theirs,
  // never beside a program's. Closing the file lets go of it again.
  InstanceLockResult held = INSTANCE_LOCK_HELD;
  if (operation == LOCK_EX && PlatSys().flock(opened, LOCK_SH | LOCK_NB) == 0) {
    held = INSTANCE_LOCK_EDITING;
  }
  PlatSys().close(opened);
  return held;
}

InstanceLockResult LockRunFile(int operation) {
  char path[4096];
  if (!InstanceLockPath(path, sizeof path)) {
    PlatSetLastError(ENAMETOOLONG);
    return INSTANCE_LOCK_FAILED;
  }
  if (!PlatRunFolderPrepare()) return INSTANCE_LOCK_FAILED;
  return LockFile(path, operation, &gRunFd);
}

InstanceLockResult LockInFolder(const char* folder, const char* name, int operation, int* fd) {
  char path[4096];
  if (!PlatFolderFilePath(folder, name, path, sizeof path)) return INSTANCE_LOCK_FAILED;
  return LockFile(path, operation, fd);
}

void Release(int* fd) {
  if (*fd < 0) return;
  PlatSys().flock(*fd, LOCK_UN);
  PlatSys().close(*fd);
  *fd = -1;
}

}  // namespace

int InstanceLockPath(char* destination, size_t size) {
  return PlatRunFilePath("Trelk.lock", destination, size);
}

InstanceLockResult InstanceLockTake() {
  if (gRunFd >= 0) return INSTANCE_LOCK_TAKEN;
  return LockRunFile(LOCK_EX);
}

void InstanceLockRelease() { Release(&gRunFd); }

InstanceLockResult DataFolderLockTake(const char* dataFolder) {
  if (gFolderFd >= 0) return INSTANCE_LOCK_TAKEN;
  return LockInFolder(dataFolder, kDataFolderLockName, LOCK_EX, &gFolderFd);
}

void DataFolderLockRelease() { Release(&gFolderFd); }

InstanceLockResult EditLocksTake(const char* dataFolder) {
  if (dataFolder) {
    InstanceLockResult edit = LockInFolder(dataFolder, kEditLockName, LOCK_EX, &gEditFd);
    // Only another edit holds this one, whatever it looks like.
    if (edit != INSTANCE_LOCK_TAKEN) return edit == INSTANCE_LOCK_FAILED ? edit : INSTANCE_LOCK_HELD;
  }
  // A service's run-time folder goes with the service: without it none runs
  // there, and the data folder's lock speaks for the rest.
  char runFolder[4096];
  bool serviceStopped =
      PlatServiceRunFolder(runFolder, sizeof runFolder) && !PlatPathExists(runFolder);
  InstanceLockResult result = serviceStopped ? INSTANCE_LOCK_TAKEN : LockRunFile(LOCK_SH);
  if (result == INSTANCE_LOCK_TAKEN && dataFolder) {
    result = LockInFolder(dataFolder, kDataFolderLockName, LOCK_SH, &gFolderFd);
  }
  if (result != INSTANCE_LOCK_TAKEN) EditLocksRelease();
  return result;
}

void EditLocksRelease() {
  Release(&gFolderFd);
  Release(&gRunFd);
  Release(&gEditFd);
}
