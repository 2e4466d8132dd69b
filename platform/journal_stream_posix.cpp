#include "platform/journal_stream.h"

#include <cinttypes>
#include <cstdio>
#include <sys/stat.h>

#include "platform/syscalls.h"

int PlatStreamIsJournal(int fd) {
  const char* named = PlatSys().getenv("JOURNAL_STREAM");
  if (!named) return 0;
  uintmax_t device = 0;
  uintmax_t inode = 0;
  char after = '\0';
  if (std::sscanf(named, "%" SCNuMAX ":%" SCNuMAX "%c", &device, &inode, &after) != 2) return 0;
  struct stat st;
  if (PlatSys().fstat(fd, &st) != 0) return 0;
  return static_cast<uintmax_t>(st.st_dev) == device && static_cast<uintmax_t>(st.st_ino) == inode;
}
