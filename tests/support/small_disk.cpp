/*
 * Makes a disk that really runs out of room, by mounting a tiny tmpfs and writing a filler file
 * until nothing more fits. The constructor never throws for a refused mount; it records why, and
 * the destructor then has nothing to unmount.
 */
#include "support/small_disk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

SmallDisk::SmallDisk(const std::string& folder, int kilobytes) : folder_(folder) {
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    refusal_ = "cannot make " + folder + ": " + std::strerror(errno);
    return;
  }
  std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
  if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    refusal_ = std::string("mounting a small tmpfs is not allowed here (") + std::strerror(errno) +
               "): no real full disk to test on";
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  if (!mounted_) return;
  if (umount2(folder_.c_str(), 0) != 0) umount2(folder_.c_str(), MNT_DETACH);
}

void SmallDisk::Fill() {
  // Appending lets a second Fill take up room freed since the first, without starting the filler
  // again.
  int fd = open(File(".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::vector<char> page(static_cast<size_t>(kDiskPage), 'F');
  // Pages first, then single bytes: the filler's own last page must be full
  // too, or the disk would still have room in it for nobody else.
  for (size_t chunk : {page.size(), size_t{1}}) {
    for (;;) {
      ssize_t n = write(fd, page.data(), chunk);
      if (n < 0 && errno == EINTR) continue;
      // A short write means the disk filled up midway, so this chunk size is finished.
      if (n <= 0 || static_cast<size_t>(n) < chunk) break;
    }
  }
  close(fd);
}

// Fill has closed the file, so removing its name frees the pages at once.
void SmallDisk::Free() { unlink(File(".filler").c_str()); }

bool SmallDisk::Reserve(const std::string& path, long bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // KEEP_SIZE allots pages past the end while the file's length stays the same, so later appends
  // land in them.
  bool done = fstat(fd, &st) == 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, bytes) == 0;
  close(fd);
  return done;
}

std::string TextLeavingRoom(long pages, long room) {
  // For pages 1 and room 10 the size is 4086: 40 full lines make 4000, and the last line takes 86,
  // as 84 'x' and CR LF. Stopping at 101 avoids a remainder of 1, too short for CR LF.
  long size = pages * kDiskPage - room;
  std::string text;
  // Lines of 100 bytes, the last one taking what is left (2 to 101 bytes).
  while (size - static_cast<long>(text.size()) > 101) text += std::string(98, 'x') + "\r\n";
  long last = size - static_cast<long>(text.size());
  if (last >= 2) text += std::string(static_cast<size_t>(last - 2), 'x') + "\r\n";
  return text;
}
