#include "lists/list_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/app_context.h"
#include "app/ui_port.h"
#include "lists/memfile.h"

int blockedNumberCount = 0;
int blockedNameCount = 0;
int friendCount = 0;

namespace {

// Lines examined by the numbers count, entries or not.
constexpr int kCountNumbersLines = 2048;

// The boxes of a list that is not available for the run: no owner, since
// they come before the main window exists.
void OpeningBox(const char* path, int code) {
  char text[320];
  std::snprintf(text, sizeof text, "Error opening %s, errno = %u", path, static_cast<unsigned>(code));
  ShowBox(nullptr, text, BOX_ICON_ERROR);
}

void CreatingBox(const char* path, int code) {
  char text[320];
  std::snprintf(text, sizeof text, "Error creating %s, errno = %u", path, static_cast<unsigned>(code));
  ShowBox(nullptr, text, BOX_ICON_ERROR);
}

// Opens one list of the data folder. A folder whose path leaves no room for
// the file name is refused like a file that cannot be opened, so the user
// learns why the list is missing instead of a list being made elsewhere.
MemFile* OpenDataList(const char* name) {
  char path[260];
  int n = std::snprintf(path, sizeof path, "%s%s", gApp.dataFolder, name);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
    OpeningBox(path, ENAMETOOLONG);
    return nullptr;
  }
  return OpenListFile(path, 1);
}

void CloseOne(MemFile*& list, int discard) {
  if (!list) return;
  mclose(list, 0, discard);  // a failure at shutdown is silent
  list = nullptr;
}

}  // namespace

int OpenLists() {
  gApp.blockedNumbers = OpenDataList("block_numbers.txt");
  blockedNumberCount = gApp.blockedNumbers ? CountNumbers(gApp.blockedNumbers) : 0;

  if (gApp.areaCodePath[0] != '\0') {
    gApp.areaCodes = mopen(gApp.areaCodePath);
    if (!gApp.areaCodes) {
      int code = mgeterrno();
      if (code != 0 && code != ENOENT) OpeningBox(gApp.areaCodePath, code);
    }
  }

  gApp.blockedNames = OpenDataList("block_names.txt");
  blockedNameCount = gApp.blockedNames ? CountNames(gApp.blockedNames) : 0;

  gApp.friends = OpenDataList("friend_numbers.txt");
  friendCount = gApp.friends ? CountNumbers(gApp.friends) : 0;

  return gApp.blockedNumbers && gApp.blockedNames && gApp.friends ? 1 : 0;
}

void CloseLists() {
  CloseOne(gApp.blockedNumbers, 0);
  CloseOne(gApp.areaCodes, 1);  // read only: never written
  CloseOne(gApp.blockedNames, 0);
  CloseOne(gApp.friends, 0);
}

MemFile* OpenListFile(const char* path, int create) {
  if (!path || path[0] == '\0') return nullptr;
  MemFile* file = mopen(path);
  if (file) return file;

  int code = mgeterrno();
  if (code != 0 && code != ENOENT) {
    OpeningBox(path, code);
    return nullptr;
  }
  if (!create) return nullptr;

  // Modified from birth, so the file appears (empty if nothing was added).
  file = mcreate(path);
  if (!file) CreatingBox(path, mgeterrno());
  return file;
}

int CountNumbers(MemFile* file) {
  if (!file) return 0;
  int entries = 0;
  char line[kListLineRead];
  for (int examined = 0; examined < kCountNumbersLines; examined++) {
    if (mgets(line, kListLineRead, file) != 0) break;
    if (std::strlen(line) < 10) continue;
    const char* blank = std::strchr(line, ' ');
    if (blank && blank - line == 10) entries++;
  }
  return entries;
}

int CountNames(MemFile* file) {
  if (!file) return 0;
  int names = 0;
  char line[kListLineRead];
  while (mgets(line, kListLineRead, file) == 0) {
    if (line[0] != '\0') names++;
  }
  return names;
}

int SaveList(MemFile* file) {
  if (!file) return 0;
  return mflush(file, 0) == 0 ? 1 : 0;
}
