/*
 * Fetches a variable or the working directory through the PlatSys table into the caller's buffer.
 */
#include "platform/env.h"

#include <cstdio>

#include "platform/syscalls.h"

int PlatGetEnv(const char* name, char* destination, size_t size) {
  // With size 0 not even the NUL fits, so nothing is written.
  if (size == 0) return 0;
  destination[0] = '\0';
  const char* value = PlatSys().getenv(name);
  if (!value) return 0;
  std::snprintf(destination, size, "%s", value);
  return 1;
}

int PlatGetCwd(char* destination, size_t size) {
  if (size == 0) return 0;
  if (!PlatSys().getcwd(destination, size)) {
    destination[0] = '\0';
    return 0;
  }
  return 1;
}
