#include "lists/list_files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/app_context.h"
#include "base/log.h"
#include "base/front_end.h"
#include "lists/list_index.h"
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

// The three lists that are written, each with its mark (1 while it holds
// entries that its file does not) and what it held when it was opened: the
// list and its serial and edit count then.
struct Unsaved {
  MemFile** list;
  int marked;
  const MemFile* opened;
  uint64_t openedSerial;
  uint32_t openedEdits;
};
Unsaved unsavedLists[] = {
    {&gApp.blockedNumbers, 0, nullptr, 0, 0},
    {&gApp.blockedNames, 0, nullptr, 0, 0},
    {&gApp.friends, 0, nullptr, 0, 0},
};

Unsaved* MarkOf(const MemFile* list) {
  for (Unsaved& u : unsavedLists) {
    if (list && *u.list == list) return &u;
  }
  return nullptr;
}

void NoteOpened(Unsaved& u) {
  u.marked = 0;
  u.opened = *u.list;
  u.openedSerial = u.opened ? u.opened->serial : 0;
  u.openedEdits = u.opened ? u.opened->edits : 0;
}

// Writes a list that may be marked; a marked list that is written after all
// loses its mark with a line in the program log.
int SaveMarked(MemFile* list) {
  Unsaved* mark = MarkOf(list);
  if (!SaveList(list)) {
    if (mark) mark->marked = 1;
    return 0;
  }
  if (mark && mark->marked) {
    mark->marked = 0;
    LogPrintf(1, "%s saved", mpath(list));
  }
  return 1;
}

// A list with no entries of its own to lose (unchanged, or created empty at
// start) fails its write-back silently; one whose added entries are still
// not in its file says so, in the log and, since the window is gone, on
// standard error.
void CloseOne(MemFile*& list, int discard) {
  if (!list) return;
  Unsaved* mark = MarkOf(list);
  int marked = mark && mark->marked;
  char path[260];
  std::snprintf(path, sizeof path, "%s", mpath(list));
  ListIndexDrop(list);
  int written = mclose(list, 0, discard) == 0;
  list = nullptr;
  if (!mark) return;
  mark->marked = 0;
  mark->opened = nullptr;
  if (!marked) return;
  if (written) {
    LogPrintf(1, "%s saved", path);
    return;
  }
  char text[400];
  std::snprintf(text, sizeof text, "Error writing %s, errno = %u; the entries added to it are lost",
                path, static_cast<unsigned>(mgeterrno()));
  LogMessage(text, 1);
  TellStandardError(text);
}

}  // namespace

int OpenLists() {
  gApp.blockedNumbers = OpenDataList(kBlockedNumbersFileName);
  blockedNumberCount = gApp.blockedNumbers ? CountNumbers(gApp.blockedNumbers) : 0;
  ListIndexBuild(gApp.blockedNumbers, LIST_INDEX_NUMBERS);

  if (gApp.areaCodePath[0] != '\0') {
    gApp.areaCodes = mopen(gApp.areaCodePath);
    if (!gApp.areaCodes) {
      int code = mgeterrno();
      if (code != 0 && code != ENOENT) OpeningBox(gApp.areaCodePath, code);
    }
  }

  gApp.blockedNames = OpenDataList(kBlockedNamesFileName);
  blockedNameCount = gApp.blockedNames ? CountNames(gApp.blockedNames) : 0;
  ListIndexBuild(gApp.blockedNames, LIST_INDEX_NAMES);

  gApp.friends = OpenDataList(kFriendsFileName);
  friendCount = gApp.friends ? CountNumbers(gApp.friends) : 0;
  ListIndexBuild(gApp.friends, LIST_INDEX_NUMBERS);

  for (Unsaved& u : unsavedLists) NoteOpened(u);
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

bool ListLookupSkipped(const MemFile* list, int count) {
  const Unsaved* u = MarkOf(list);
  if (u && u->opened == list && (list->serial != u->openedSerial || list->edits != u->openedEdits)) {
    return false;
  }
  return count == 0;
}

int SaveList(MemFile* file) {
  if (!file) return 0;
  return mflush(file, 0) == 0 ? 1 : 0;
}

int SaveListAfterAdd(MemFile* list) {
  for (Unsaved& u : unsavedLists) {
    if (u.marked && *u.list != list) SaveMarked(*u.list);
  }
  // Last, so merrno is this list's.
  return SaveMarked(list);
}
