#include "platform/file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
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
  int fd = PlatSys().open(path, flags, 0644);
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

int PlatFileDelete(const char* path) { return PlatSys().unlink(path) == 0 ? 1 : 0; }

int PlatPathExists(const char* path) {
  struct stat st;
  return PlatSys().stat(path, &st) == 0 ? 1 : 0;
}

int PlatFileRename(const char* from, const char* to) {
  return PlatSys().rename(from, to) == 0 ? 1 : 0;
}

PlatFolderResult PlatCreateFolder(const char* path) {
  if (PlatSys().mkdir(path, 0755) == 0) return PLAT_FOLDER_CREATED;
  if (errno == EEXIST) return PLAT_FOLDER_EXISTS;
  if (errno == ENOENT) return PLAT_FOLDER_NO_PATH;
  return PLAT_FOLDER_FAILED;
}

int PlatFileWriteAtomic(const char* path, const void* data, size_t count) {
  // A symbolic link is written through, as a write in place would be: the
  // link stays, and the file it names gets the new content (the temporary
  // file goes beside that file, so the rename stays within its folder). A
  // link that names nothing is replaced like a missing file.
  char resolved[PATH_MAX];
  struct stat linkStat;
  if (lstat(path, &linkStat) == 0 && S_ISLNK(linkStat.st_mode) && realpath(path, resolved)) {
    path = resolved;
  }

  char temp[PATH_MAX + 32];
  int n = std::snprintf(temp, sizeof temp, "%s.tmp%ld", path, static_cast<long>(getpid()));
  if (n < 0 || static_cast<size_t>(n) >= sizeof temp) {
    errno = ENAMETOOLONG;
    return 0;
  }
  // Keep the permissions a user gave the old file.
  mode_t mode = 0644;
  struct stat st;
  if (PlatSys().stat(path, &st) == 0) {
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

  int fd = PlatSys().open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return 0;
  if (!WriteAll(fd, data, count) || PlatSys().fsync(fd) != 0) {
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
