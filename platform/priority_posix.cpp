#include "platform/priority.h"

#include <cerrno>
#include <sys/resource.h>

#include "platform/syscalls.h"

// On Linux the nice value is per thread when addressed by its thread id, so
// this touches the caller alone and not the whole process.
int PlatLowerThreadPriority() {
  id_t self = static_cast<id_t>(PlatSys().gettid());
  errno = 0;
  int now = PlatSys().getpriority(PRIO_PROCESS, self);
  if (now == -1 && errno != 0) return 0;
  if (now >= 19) return 0;  // already the lowest step
  return PlatSys().setpriority(PRIO_PROCESS, self, now + 1) == 0 ? 1 : 0;
}
