#include "platform/user_folders.h"

#include "platform/syscalls.h"

const char* PlatRuntimeFolder() {
  const char* dir = PlatSys().getenv("XDG_RUNTIME_DIR");
  if (!dir || dir[0] != '/') return nullptr;
  return dir;
}

const char* PlatTempFolder() {
  const char* dir = PlatSys().getenv("TMPDIR");
  if (!dir || dir[0] != '/') return "/tmp";
  return dir;
}
