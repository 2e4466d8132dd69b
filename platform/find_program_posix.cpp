#include "platform/find_program.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/feed_socket.h"
#include "platform/file.h"
#include "platform/syscalls.h"
#include "platform/user_folders.h"

namespace {

constexpr size_t kFolderMax = 4096;

int NotePath(const char* dataFolder, char* destination, size_t size) {
  return PlatFolderFilePath(dataFolder, kProgramNoteName, destination, size);
}

// The note of dataFolder, when there is one to trust: 1 with the noted
// folder and process id.
int ReadNote(const char* dataFolder, char* folder, long* pid) {
  char path[kFolderMax + 64];
  if (!NotePath(dataFolder, path, sizeof path)) return 0;
  int fd = PlatSys().open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return 0;
  struct stat st;
  char text[kFolderMax + 32];
  ssize_t got = -1;
  if (PlatSys().fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == PlatSys().geteuid()) {
    got = PlatSys().read(fd, text, sizeof text - 1);
  }
  PlatSys().close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  char* end = std::strchr(text, '\n');
  if (text[0] != '/' || !end || static_cast<size_t>(end - text) >= kFolderMax) return 0;
  *end = '\0';
  char* digits = end + 1;
  char* after = nullptr;
  long noted = std::strtol(digits, &after, 10);
  if (after == digits || *after != '\n' || noted <= 0) return 0;
  std::memcpy(folder, text, static_cast<size_t>(end - text) + 1);
  *pid = noted;
  return 1;
}

void Tell(const char* folder, char* destination, size_t size) {
  if (size == 0) return;
  int n = std::snprintf(destination, size, "%s", folder);
  if (n < 0 || static_cast<size_t>(n) >= size) destination[0] = '\0';
}

}  // namespace

int ProgramNoteWrite(const char* dataFolder) {
  char path[kFolderMax + 64];
  char folder[kFolderMax];
  if (!NotePath(dataFolder, path, sizeof path) || !PlatRunFolderPath(folder, sizeof folder)) {
    PlatSetLastError(ENAMETOOLONG);
    return 0;
  }
  char text[kFolderMax + 32];
  long pid = static_cast<long>(PlatSys().getpid());
  int n = std::snprintf(text, sizeof text, "%s\n%ld\n", folder, pid);
  return PlatFileWriteAtomic(path, text, static_cast<size_t>(n));
}

void ProgramNoteRemove(const char* dataFolder) {
  char path[kFolderMax + 64];
  if (NotePath(dataFolder, path, sizeof path)) PlatSys().unlink(path);
}

int ProgramConnect(const char* name, char* folder, size_t size) {
  char own[kFolderMax] = "";
  PlatRunFolderPath(own, sizeof own);
  char dataFolder[kFolderMax];
  char noted[kFolderMax];
  long pid = 0;
  // A program of our own environment is reached as it always was.
  if (PlatDataFolderPath(dataFolder, sizeof dataFolder) && ReadNote(dataFolder, noted, &pid) &&
      std::strcmp(noted, own) != 0) {
    Tell(noted, folder, size);
    long listener = 0;
    int fd = FeedConnectIn(noted, name, &listener);
    if (fd >= 0 && listener == pid) return fd;
    if (fd >= 0) {
      PlatSys().close(fd);
    } else if (PlatLastError() == EACCES || PlatLastError() == EPERM) {
      // Not a folder or a listener to talk to, and not a stale note: say so.
      return -1;
    }
  }
  Tell(own, folder, size);
  return FeedConnectTo(name);
}
