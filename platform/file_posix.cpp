#include "platform/file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include "platform/syscalls.h"

struct PlatFile {
  int fd;
};

namespace {

// Keeps errno across the clean-up calls of a failure path.
struct ErrnoKeeper {
  int saved = errno;
  ~ErrnoKeeper() { errno = saved; }
};

int WriteAll(int fd, const void* data, size_t count) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t n = PlatSys().write(fd, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (n == 0) {
      errno = EIO;
      return 0;
    }
    p += n;
    count -= static_cast<size_t>(n);
  }
  return 1;
}

// The folder part of path, for the temporary file and the folder flush.
void FolderOf(const char* path, char* out, size_t size) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) {
    std::snprintf(out, size, ".");
  } else if (slash == path) {
    std::snprintf(out, size, "/");
  } else {
    std::snprintf(out, size, "%.*s", static_cast<int>(slash - path), path);
  }
}

// The part of path after its last "/".
const char* NameOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// A symbolic link is written through: the file it names is the one replaced
// (the temporary file goes beside that file, so the rename stays within its
// folder). A link that names nothing is replaced like a missing file. The
// path to replace, path itself or resolved.
const char* ReplacedPath(const char* path, char (&resolved)[PATH_MAX]) {
  struct stat linkStat;
  if (PlatSys().lstat(path, &linkStat) == 0 && S_ISLNK(linkStat.st_mode) &&
      PlatSys().realpath(path, resolved)) {
    return resolved;
  }
  return path;
}

constexpr char kTempMark[] = ".tmp";
constexpr int kTempRandomLength = 6;
constexpr char kTempLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Fills count characters of out with random letters and digits.
void RandomLetters(char* out, int count) {
  unsigned char bytes[16];
  size_t want = static_cast<size_t>(count) < sizeof bytes ? static_cast<size_t>(count) : sizeof bytes;
  if (PlatSys().getrandom(bytes, want, GRND_NONBLOCK) != static_cast<ssize_t>(want)) {
    // No kernel randomness yet (very early boot): the clock's nanoseconds
    // still give a name nobody could plant in advance.
    struct timespec now;
    PlatSys().clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
                             static_cast<unsigned long long>(PlatSys().getpid());
    for (size_t i = 0; i < want; i++) bytes[i] = static_cast<unsigned char>(mix >> (i * 8 % 64));
  }
  for (size_t i = 0; i < want; i++) out[i] = kTempLetters[bytes[i] % (sizeof kTempLetters - 1)];
}

// Makes the temporary file for path: a new file (O_EXCL, never through a
// link) under an unguessable name, 0600. The fd, or -1 with errno set.
int CreateTemp(const char* path, char* temp, size_t size) {
  int n = std::snprintf(temp, size, "%s%s%0*d", path, kTempMark, kTempRandomLength, 0);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  char* letters = temp + n - kTempRandomLength;
  // A name already taken is only ever chance (or someone guessing): another.
  for (int attempt = 0; attempt < 100; attempt++) {
    RandomLetters(letters, kTempRandomLength);
    int fd = PlatSys().open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// 1 when name is one of our temporary names for the file named base.
int IsTempNameOf(const char* name, const char* base) {
  size_t baseLength = std::strlen(base);
  if (std::strncmp(name, base, baseLength) != 0) return 0;
  name += baseLength;
  if (std::strncmp(name, kTempMark, sizeof kTempMark - 1) != 0) return 0;
  name += sizeof kTempMark - 1;
  size_t length = std::strlen(name);
  int letters = 1;
  int digits = 1;
  for (size_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < '0' || c > '9') digits = 0;
    if (!std::strchr(kTempLetters, c)) letters = 0;
  }
  if (letters && length == kTempRandomLength) return 1;
  // Older versions added the process id.
  return digits && length >= 1 && length <= 10;
}

// 1 when no folder from path up to the root may be written by everybody
// without the sticky bit; path must exist. 0 with errno set.
int NoSwappableFolderAbove(const char* path) {
  char real[PATH_MAX];
  if (!PlatSys().realpath(path, real)) return 0;
  for (;;) {
    struct stat st;
    if (PlatSys().stat(real, &st) != 0) return 0;
    if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX)) {
      errno = EACCES;
      return 0;
    }
    char* slash = std::strrchr(real, '/');
    if (!slash || slash == real) {
      if (real[1] == '\0') return 1;
      real[1] = '\0';  // the root is checked last
      continue;
    }
    *slash = '\0';
  }
}

}  // namespace

PlatFile* PlatFileOpen(const char* path, PlatOpenMode mode) {
  // Non-blocking has no effect on a regular file; it keeps a FIFO put in a
  // file's place (with nobody at its other end) from holding the caller
  // forever: the open fails or reads nothing instead.
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
    case PLAT_OPEN_READ: flags |= O_RDONLY; break;
    case PLAT_OPEN_WRITE: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case PLAT_OPEN_APPEND: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
  }
  int fd = PlatSys().open(path, flags, 0600);
  if (fd < 0) return nullptr;
  PlatFile* file = new (std::nothrow) PlatFile{fd};
  if (!file) {
    ErrnoKeeper keep;
    PlatSys().close(fd);
    keep.saved = ENOMEM;
    return nullptr;
  }
  return file;
}

long long PlatFileRead(PlatFile* file, void* buffer, size_t count) {
  char* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = PlatSys().read(file->fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long long>(done);
}

int PlatFileWrite(PlatFile* file, const void* data, size_t count) {
  return WriteAll(file->fd, data, count);
}

int PlatFileAppendWhole(PlatFile* file, const void* data, size_t count) {
  // Without the old length there would be nothing to cut back to.
  struct stat st;
  if (PlatSys().fstat(file->fd, &st) != 0) return 0;
  if (WriteAll(file->fd, data, count)) return 1;
  ErrnoKeeper keep;
  // Shrinking needs no room, so on a full disk this works; should it fail
  // anyway, the torn bytes stay and the caller still learns of the failure.
  while (PlatSys().ftruncate(file->fd, st.st_size) != 0 && errno == EINTR) {
  }
  return 0;
}

long long PlatFileSizeOf(PlatFile* file) {
  struct stat st;
  if (PlatSys().fstat(file->fd, &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

int PlatFileClose(PlatFile* file) {
  if (!file) return 0;
  int rc = PlatSys().close(file->fd);
  delete file;
  return rc == 0 ? 1 : 0;
}

long long PlatFileSize(const char* path) {
  struct stat st;
  if (PlatSys().stat(path, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  return static_cast<long long>(st.st_size);
}

int PlatFileGetStamp(const char* path, PlatFileStamp* stamp) {
  *stamp = PlatFileStamp{};
  struct stat st;
  if (PlatSys().stat(path, &st) != 0) return 0;
  stamp->device = static_cast<unsigned long long>(st.st_dev);
  stamp->inode = static_cast<unsigned long long>(st.st_ino);
  stamp->size = static_cast<long long>(st.st_size);
  stamp->changedSeconds = static_cast<long long>(st.st_mtim.tv_sec);
  stamp->changedNanoseconds = static_cast<long long>(st.st_mtim.tv_nsec);
  stamp->statusSeconds = static_cast<long long>(st.st_ctim.tv_sec);
  stamp->statusNanoseconds = static_cast<long long>(st.st_ctim.tv_nsec);
  return 1;
}

int PlatFileDelete(const char* path) { return PlatSys().unlink(path) == 0 ? 1 : 0; }

int PlatLinkReplace(const char* path, const char* target) {
  struct stat st;
  if (PlatSys().lstat(path, &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      errno = EEXIST;
      return 0;
    }
    PlatSys().unlink(path);
  }
  return PlatSys().symlink(target, path) == 0 ? 1 : 0;
}

int PlatPathExists(const char* path) {
  struct stat st;
  return PlatSys().stat(path, &st) == 0 ? 1 : 0;
}

int PlatFileRename(const char* from, const char* to) {
  return PlatSys().rename(from, to) == 0 ? 1 : 0;
}

PlatFolderResult PlatCreateFolder(const char* path) {
  if (PlatSys().mkdir(path, 0700) == 0) return PLAT_FOLDER_CREATED;
  if (errno == EEXIST) return PLAT_FOLDER_EXISTS;
  if (errno == ENOENT) return PLAT_FOLDER_NO_PATH;
  return PLAT_FOLDER_FAILED;
}

int PlatFolderIsPrivate(const char* path, PlatFolderAccess access) {
  struct stat st;
  if (PlatSys().lstat(path, &st) != 0) return 0;
  int isLink = S_ISLNK(st.st_mode);
  if (isLink) {
    // Only the user's own link may lead elsewhere: another user's could be
    // pointed at a folder of theirs at any time.
    if (access == PLAT_FOLDER_OURS_ALONE || st.st_uid != PlatSys().geteuid()) {
      errno = EACCES;
      return 0;
    }
    if (PlatSys().stat(path, &st) != 0) return 0;
  }
  mode_t othersMayNot = access == PLAT_FOLDER_OURS_ALONE ? 077 : 022;
  if (!S_ISDIR(st.st_mode) || st.st_uid != PlatSys().geteuid() ||
      (st.st_mode & othersMayNot) != 0) {
    errno = EACCES;
    return 0;
  }
  // The folder holding the path (a link's own folder included), and, for a
  // link, the folders above the one it names.
  char parent[PATH_MAX];
  FolderOf(path, parent, sizeof parent);
  if (!NoSwappableFolderAbove(parent)) return 0;
  return !isLink || NoSwappableFolderAbove(path);
}

int PlatNoSwappableFolderAbove(const char* path) { return NoSwappableFolderAbove(path); }

int PlatFileWriteAtomic(const char* path, const void* data, size_t count) {
  char resolved[PATH_MAX];
  path = ReplacedPath(path, resolved);

  // Keep the permissions a user gave the old file.
  mode_t mode = 0600;
  struct stat st;
  int existed = PlatSys().stat(path, &st) == 0;
  if (existed) {
    mode = st.st_mode & 07777;
    // A file that may not be written (made read-only by its owner, or on a
    // read-only mount) keeps its content, as it would if it were opened and
    // written in place: a rename must not get round that protection.
    if (S_ISREG(st.st_mode)) {
      int probe = PlatSys().open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC, 0);
      if (probe < 0) return 0;
      PlatSys().close(probe);
    }
  }

  char temp[PATH_MAX + 32];
  int fd = CreateTemp(path, temp, sizeof temp);
  if (fd < 0) return 0;
  if ((existed && mode != 0600 && PlatSys().fchmod(fd, mode) != 0) ||
      !WriteAll(fd, data, count) || PlatSys().fsync(fd) != 0) {
    ErrnoKeeper keep;
    PlatSys().close(fd);
    PlatSys().unlink(temp);
    return 0;
  }
  if (PlatSys().close(fd) != 0) {
    ErrnoKeeper keep;
    PlatSys().unlink(temp);
    return 0;
  }
  if (PlatSys().rename(temp, path) != 0) {
    ErrnoKeeper keep;
    PlatSys().unlink(temp);
    return 0;
  }
  // The rename itself must reach the disk too; a folder that cannot be
  // flushed (some file systems refuse) does not undo a finished rename.
  char folder[PATH_MAX];
  FolderOf(path, folder, sizeof folder);
  int dfd = PlatSys().open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dfd >= 0) {
    PlatSys().fsync(dfd);
    PlatSys().close(dfd);
  }
  return 1;
}

namespace {

// Removes our temporary files for the file at path, in its folder.
int RemoveTempsBeside(const char* path) {
  char folder[PATH_MAX];
  FolderOf(path, folder, sizeof folder);
  const char* base = NameOf(path);
  DIR* dir = PlatSys().opendir(folder);
  if (!dir) return 0;
  int removed = 0;
  while (dirent* entry = PlatSys().readdir(dir)) {
    if (!IsTempNameOf(entry->d_name, base)) continue;
    // Looked at where it is, not through a link: a link, a folder or
    // someone else's file of that name is not what a write of ours left.
    struct stat st;
    if (PlatSys().fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != PlatSys().geteuid()) continue;
    if (PlatSys().unlinkat(dirfd(dir), entry->d_name, 0) == 0) removed++;
  }
  PlatSys().closedir(dir);
  return removed;
}

}  // namespace

int PlatFileRemoveStaleTemps(const char* path) {
  // Beside the link too: the file may not always have been one.
  int removed = RemoveTempsBeside(path);
  char resolved[PATH_MAX];
  const char* replaced = ReplacedPath(path, resolved);
  if (replaced != path) removed += RemoveTempsBeside(replaced);
  return removed;
}
