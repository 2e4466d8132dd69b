#include "platform/user_folders.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>  // the access modes

#include "platform/env.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/syscalls.h"

namespace {

enum RunFolderKind {
  RUN_FOLDER_SERVICE,   // $RUNTIME_DIRECTORY, made by systemd for a unit
  RUN_FOLDER_SESSION,   // $XDG_RUNTIME_DIR, the session's own
  RUN_FOLDER_CACHE,     // ours, in the user's cache folder
  RUN_FOLDER_TEMP,      // ours, in the shared temp folder
};

struct RunFolder {
  RunFolderKind kind;
  char path[PATH_MAX];
  char cache[PATH_MAX];  // the cache folder above path (RUN_FOLDER_CACHE)
};

int Fits(int written, size_t size) { return written >= 0 && static_cast<size_t>(written) < size; }

// The user's cache folder: 1 and its path, or 0 when there is no home.
int CacheFolder(char* destination, size_t size) {
  const char* cache = PlatSys().getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return Fits(std::snprintf(destination, size, "%s", cache), size);
  const char* home = PlatSys().getenv("HOME");
  char entryText[4096];
  if (!home || home[0] != '/') {
    passwd entry;
    passwd* found = nullptr;
    if (PlatSys().getpwuid_r(PlatSys().geteuid(), &entry, entryText, sizeof entryText, &found) !=
            0 ||
        !found || !found->pw_dir || found->pw_dir[0] != '/') {
      return 0;
    }
    home = found->pw_dir;
  }
  return Fits(std::snprintf(destination, size, "%s/.cache", home), size);
}

// A cache folder is usable when it is there, or when the folder it would go
// in is there and we may make it: a home on a read-only disk, or a home
// that does not exist (the system's own users have such), is none.
int CacheFolderUsable(const char* cache) {
  struct stat st;
  if (PlatSys().stat(cache, &st) == 0) return S_ISDIR(st.st_mode);
  char parent[PATH_MAX];
  std::snprintf(parent, sizeof parent, "%s", cache);
  char* slash = std::strrchr(parent, '/');
  if (!slash) return 0;
  if (slash == parent) {
    slash[1] = '\0';  // the root
  } else {
    *slash = '\0';
  }
  return PlatSys().stat(parent, &st) == 0 && S_ISDIR(st.st_mode) &&
         PlatSys().faccessat(AT_FDCWD, parent, W_OK | X_OK, AT_EACCESS) == 0;
}

// The first path of the absolute list in variable name.
int FirstServicePath(const char* name, char* destination, size_t size) {
  if (size == 0) return 0;
  destination[0] = '\0';
  const char* value = PlatSys().getenv(name);
  if (!value || value[0] != '/') return 0;
  size_t length = std::strcspn(value, ":");
  while (length > 1 && value[length - 1] == '/') length--;
  if (length >= size) return 0;
  std::memcpy(destination, value, length);
  destination[length] = '\0';
  return 1;
}

// The one place that picks the folder. 1, or 0 when a path does not fit.
int PickRunFolder(RunFolder* folder) {
  if (PlatServiceRunFolder(folder->path, sizeof folder->path)) {
    folder->kind = RUN_FOLDER_SERVICE;
    return 1;
  }
  if (const char* runtime = PlatRuntimeFolder()) {
    folder->kind = RUN_FOLDER_SESSION;
    return Fits(std::snprintf(folder->path, sizeof folder->path, "%s", runtime),
                sizeof folder->path);
  }
  if (CacheFolder(folder->cache, sizeof folder->cache) && CacheFolderUsable(folder->cache)) {
    folder->kind = RUN_FOLDER_CACHE;
    return Fits(std::snprintf(folder->path, sizeof folder->path, "%s/vexor", folder->cache),
                sizeof folder->path);
  }
  folder->kind = RUN_FOLDER_TEMP;
  return Fits(std::snprintf(folder->path, sizeof folder->path, "%s/vexor-%u", PlatTempFolder(),
                            static_cast<unsigned>(PlatSys().geteuid())),
              sizeof folder->path);
}

// Makes path (0700) unless it is there already; 1, or 0 with errno set.
int MakeFolder(const char* path) {
  return PlatSys().mkdir(path, 0700) == 0 || errno == EEXIST;
}

// Checks our own folder and a service's; the session's is the session's
// affair.
int Trusted(const RunFolder& folder, unsigned* owner) {
  if (owner) *owner = static_cast<unsigned>(PlatSys().geteuid());
  if (folder.kind == RUN_FOLDER_SERVICE) return PlatServiceFolderTrusted(folder.path, owner);
  if (folder.kind == RUN_FOLDER_SESSION) return 1;
  if (!PlatFolderIsPrivate(folder.path, PLAT_FOLDER_OURS_ALONE)) {
    PlatSetLastError(static_cast<unsigned>(errno));
    return 0;
  }
  return 1;
}

}  // namespace

const char* PlatRuntimeFolder() {
  const char* dir = PlatSys().getenv("XDG_RUNTIME_DIR");
  if (!dir || dir[0] != '/') return nullptr;
  return dir;
}

int PlatServiceRunFolder(char* destination, size_t size) {
  return FirstServicePath("RUNTIME_DIRECTORY", destination, size);
}

int PlatServiceStateFolder(char* destination, size_t size) {
  return FirstServicePath("STATE_DIRECTORY", destination, size);
}

int PlatRunFolderIsService() {
  char path[PATH_MAX];
  return PlatServiceRunFolder(path, sizeof path);
}

int PlatServiceFolder(bool state, const char* line, char* destination, size_t size) {
  const char* root = PlatSys().getenv("VEXOR_SERVICE_ROOT");
  const char* base = state ? kServiceStateFolder : kServiceRunFolder;
  int n = line ? std::snprintf(destination, size, "%s%s/%s", root ? root : "", base, line)
               : std::snprintf(destination, size, "%s%s", root ? root : "", base);
  return Fits(n, size);
}

int PlatUseServiceFolders(const char* line) {
  char state[PATH_MAX];
  char run[PATH_MAX];
  if (!PlatServiceFolder(true, line, state, sizeof state) ||
      !PlatServiceFolder(false, line, run, sizeof run)) {
    return 0;
  }
  return PlatSys().setenv("STATE_DIRECTORY", state, 1) == 0 &&
         PlatSys().setenv("RUNTIME_DIRECTORY", run, 1) == 0;
}

void PlatLeaveServiceFolders() {
  PlatSys().unsetenv("STATE_DIRECTORY");
  PlatSys().unsetenv("RUNTIME_DIRECTORY");
}

int PlatServiceLineFolders(char (*names)[64], int max) {
  char run[PATH_MAX];
  if (!PlatServiceFolder(false, nullptr, run, sizeof run)) return 0;
  DIR* dir = PlatSys().opendir(run);
  if (!dir) return 0;
  int count = 0;
  while (dirent* entry = PlatSys().readdir(dir)) {
    if (count >= max || entry->d_name[0] == '.' || entry->d_type != DT_DIR) continue;
    if (!Fits(std::snprintf(names[count], 64, "%s", entry->d_name), 64)) continue;
    count++;
  }
  PlatSys().closedir(dir);
  // A few names at most: an insertion sort.
  for (int i = 1; i < count; i++) {
    char name[64];
    std::memcpy(name, names[i], sizeof name);
    int j = i;
    for (; j > 0 && std::strcmp(names[j - 1], name) > 0; j--) {
      std::memcpy(names[j], names[j - 1], sizeof name);
    }
    std::memcpy(names[j], name, sizeof name);
  }
  return count;
}

int PlatServiceFolderTrusted(const char* path, unsigned* owner) {
  struct stat st;
  if (PlatSys().lstat(path, &st) != 0) {
    PlatSetLastError(static_cast<unsigned>(errno));
    return 0;
  }
  // The service's user, when this machine has one: the owner an admin's
  // client finds there.
  uid_t service = PlatSys().geteuid();
  passwd entry;
  passwd* found = nullptr;
  char entryText[4096];
  if (PlatSys().getpwnam_r(kServiceUser, &entry, entryText, sizeof entryText, &found) == 0 &&
      found) {
    service = found->pw_uid;
  }
  if (!S_ISDIR(st.st_mode) || (st.st_uid != PlatSys().geteuid() && st.st_uid != service) ||
      (st.st_mode & 022) != 0) {
    PlatSetLastError(EACCES);
    return 0;
  }
  if (!PlatNoSwappableFolderAbove(path)) {
    PlatSetLastError(static_cast<unsigned>(errno));
    return 0;
  }
  if (owner) *owner = static_cast<unsigned>(st.st_uid);
  return 1;
}

const char* PlatTempFolder() {
  const char* dir = PlatSys().getenv("TMPDIR");
  if (!dir || dir[0] != '/') return "/tmp";
  return dir;
}

int PlatRunFolderPath(char* destination, size_t size) {
  RunFolder folder;
  if (!PickRunFolder(&folder)) return 0;
  return Fits(std::snprintf(destination, size, "%s", folder.path), size);
}

int PlatRunFilePath(const char* name, char* destination, size_t size) {
  RunFolder folder;
  if (!PickRunFolder(&folder)) return 0;
  return Fits(std::snprintf(destination, size, "%s/%s", folder.path, name), size);
}

int PlatRunFolderPrepare() {
  RunFolder folder;
  if (!PickRunFolder(&folder)) {
    PlatSetLastError(ENAMETOOLONG);
    return 0;
  }
  if (folder.kind == RUN_FOLDER_SESSION) return 1;
  // A service's folder is its unit's to make.
  if (folder.kind == RUN_FOLDER_SERVICE) return Trusted(folder, nullptr);
  if ((folder.kind == RUN_FOLDER_CACHE && !MakeFolder(folder.cache)) || !MakeFolder(folder.path)) {
    PlatSetLastError(static_cast<unsigned>(errno));
    return 0;
  }
  return Trusted(folder, nullptr);
}

int PlatRunFolderCheck(unsigned* owner) {
  RunFolder folder;
  if (!PickRunFolder(&folder)) {
    PlatSetLastError(ENAMETOOLONG);
    return 0;
  }
  return Trusted(folder, owner);
}

int PlatDataFolderPath(char* destination, size_t size) {
  if (size == 0) return 0;
  destination[0] = '\0';
  // Far larger than any path of ours may be, so a longer one is still told
  // apart from one that fits.
  char base[4096];
  if (PlatServiceStateFolder(base, sizeof base)) {
    std::snprintf(destination, size, "%s", base);
    return 1;
  }
  // An empty APPDATA cannot be a folder; it counts as not set.
  if (!PlatGetEnv("APPDATA", base, sizeof base) || base[0] == '\0') {
    if (!PlatGetCwd(base, sizeof base)) return 0;
  }
  if (base[0] == '\0') return 0;
  size_t length = std::strlen(base);
  const char* separator = base[length - 1] == '/' ? "" : "/";
  std::snprintf(destination, size, "%s%sVexor", base, separator);
  return 1;
}

int PlatFolderFilePath(const char* folder, const char* name, char* destination, size_t size) {
  size_t length = std::strlen(folder);
  const char* separator = length > 0 && folder[length - 1] == '/' ? "" : "/";
  int n = std::snprintf(destination, size, "%s%s%s", folder, separator, name);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    PlatSetLastError(ENAMETOOLONG);
    return 0;
  }
  return 1;
}
