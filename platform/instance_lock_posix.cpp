#include "platform/instance_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/error.h"
#include "platform/syscalls.h"
#include "platform/user_folders.h"

namespace {

int gLockFd = -1;

}  // namespace

int InstanceLockPath(char* destination, size_t size) {
  return PlatRunFilePath("Trelk.lock", destination, size);
}

InstanceLockResult InstanceLockTake() {
  if (gLockFd >= 0) return INSTANCE_LOCK_TAKEN;
  char path[4096];
  if (!InstanceLockPath(path, sizeof path)) {
    PlatSetLastError(ENAMETOOLONG);
    return INSTANCE_LOCK_FAILED;
  }
  if (!PlatRunFolderPrepare()) return INSTANCE_LOCK_FAILED;
  // O_NOFOLLOW and the owner check below: even in a folder of our own, a
  // file that is not what we make is never locked.
  int fd = PlatSys().open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    PlatSetLastError(static_cast<unsigned>(errno));
    return INSTANCE_LOCK_FAILED;
  }
  struct stat st;
  if (PlatSys().fstat(fd, &st) != 0) {
    PlatSetLastError(static_cast<unsigned>(errno));
    PlatSys().close(fd);
    return INSTANCE_LOCK_FAILED;
  }
  if (st.st_uid != PlatSys().geteuid() || !S_ISREG(st.st_mode)) {
    // Someone else's file: locking it would let them keep us from starting.
    PlatSys().close(fd);
    PlatSetLastError(EACCES);
    return INSTANCE_LOCK_FAILED;
  }
  if (PlatSys().flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    PlatSys().close(fd);
    if (error == EWOULDBLOCK) return INSTANCE_LOCK_HELD;
    PlatSetLastError(static_cast<unsigned>(error));
    return INSTANCE_LOCK_FAILED;
  }
  gLockFd = fd;
  return INSTANCE_LOCK_TAKEN;
}

void InstanceLockRelease() {
  if (gLockFd < 0) return;
  PlatSys().flock(gLockFd, LOCK_UN);
  PlatSys().close(gLockFd);
  gLockFd = -1;
}
