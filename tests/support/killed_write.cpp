/*
 * Forks a child that does nothing but replace one file, then ends it with SIGKILL, so no handler
 * or cleanup runs and its leftovers stay on disk. A new temporary is noticed by comparing the
 * folder's count of such names with the count taken before the fork.
 */
#include "support/killed_write.h"

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file.h"
#include "platform/syscalls.h"

std::vector<std::string> TempLikeNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    if (std::strstr(entry->d_name, ".tmp")) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

void KillAReplacement(const std::string& path, const std::string& text, bool atTheTemporary,
                      int afterUs) {
  std::string folder = path.substr(0, path.rfind('/'));
  size_t before = TempLikeNames(folder).size();
  pid_t child = fork();
  if (child == 0) {
    if (atTheTemporary) {
      PlatSys().fsync = [](int) -> int {
        for (;;) pause();
      };
    }
    for (;;) PlatFileWriteAtomic(path.c_str(), text.data(), text.size());
  }
  if (atTheTemporary) {
    // Gives up after 5000 sleeps of 1 ms, about five seconds.
    for (int i = 0; i < 5000 && TempLikeNames(folder).size() == before; i++) usleep(1000);
  } else {
    usleep(static_cast<useconds_t>(afterUs));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}
