#include "lists/list_files.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/log.h"
#include "base/session.h"
#include "base/front_end.h"
#include "lists/list_index.h"
#include "lists/memfile.h"
#include "platform/error.h"
#include "platform/file.h"

namespace {

// Lines examined by the numbers count, entries or not.
constexpr int kCountNumbersLines = 2048;

// The boxes of a list that is not available for the run: no owner, since
// they come before the main window exists.
std::string OpeningText(const char* path, int code) {
  char text[320];
  std::snprintf(text, sizeof text, "Error opening %s, errno = %u", path, static_cast<unsigned>(code));
  return text;
}

void OpeningBox(const char* path, int code) {
  ShowBox(OpeningText(path, code).c_str(), BOX_ICON_ERROR);
}

void CreatingBox(const char* path, int code) {
  char text[320];
  std::snprintf(text, sizeof text, "Error creating %s, errno = %u", path, static_cast<unsigned>(code));
  ShowBox(text, BOX_ICON_ERROR);
}

// The three lists that are written, each seen through its field of the
// session and what the session keeps of its file (base/session.h).
struct WrittenList {
  MemFile** list;
  const char* name;
  ListIndexKind kind;
  ListFileState* state;
};

std::array<WrittenList, 3> WrittenLists(Session& session) {
  AppContext& app = session.app;
  ListFileState* state = session.listFiles;
  return {{
      {&app.blockedNumbers, kBlockedNumbersFileName, LIST_INDEX_NUMBERS, &state[0]},
      {&app.blockedNames, kBlockedNamesFileName, LIST_INDEX_NAMES, &state[1]},
      {&app.friends, kFriendsFileName, LIST_INDEX_NUMBERS, &state[2]},
  }};
}

const ListFileState* StateOf(const Session& session, const MemFile* list) {
  const AppContext& app = session.app;
  const MemFile* const fields[] = {app.blockedNumbers, app.blockedNames, app.friends};
  for (int i = 0; i < 3; i++) {
    if (list && fields[i] == list) return &session.listFiles[i];
  }
  return nullptr;
}

ListFileState* StateOf(Session& session, const MemFile* list) {
  return const_cast<ListFileState*>(StateOf(std::as_const(session), list));
}

// Opens one list of the data folder into its field. A folder whose path
// leaves no room for the file name is refused like a file that cannot be
// opened, so the user learns why the list is missing instead of a list
// being made elsewhere. The file is stamped before it is read, so a change
// made while it is read shows as one.
MemFile* OpenDataList(const char* dataFolder, WrittenList& u) {
  char path[260];
  int n = std::snprintf(path, sizeof path, "%s%s", dataFolder, u.name);
  MemFile* list = nullptr;
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
    OpeningBox(path, ENAMETOOLONG);
  } else {
    PlatFileGetStamp(path, &u.state->stamp);
    list = OpenListFile(path, 1);
  }
  *u.list = list;
  u.state->marked = 0;
  u.state->opened = list;
  u.state->openedSerial = list ? list->serial : 0;
  u.state->openedEdits = list ? list->edits : 0;
  return list;
}

// The area-code file: "" when opened or absent, else the failure's text.
std::string OpenAreaCodes(AppContext& app) {
  if (app.areaCodePath[0] == '\0') return "";
  app.areaCodes = mopen(app.areaCodePath);
  if (app.areaCodes) return "";
  int code = mgeterrno();
  return code != 0 && code != ENOENT ? OpeningText(app.areaCodePath, code) : "";
}

bool SameStamp(const PlatFileStamp& a, const PlatFileStamp& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.changedSeconds == b.changedSeconds && a.changedNanoseconds == b.changedNanoseconds &&
         a.statusSeconds == b.statusSeconds && a.statusNanoseconds == b.statusNanoseconds;
}

// Takes the list's file as it is on disk now (stamped now; present 0 when
// it is gone, which empties the list, to be made again as a file by the
// next write as at a first start). The entries of a list marked unsaved
// are not in that file: they go, and the line says so. A file that cannot
// be read leaves the list as it was, said once until it changes again. The
// line is told at level (none for 0).
void Reload(WrittenList& u, const PlatFileStamp& now, int present, int level) {
  MemFile* list = *u.list;
  u.state->stamp = now;
  if (present) {
    if (mreload(list) != 0) {
      LogPrintf(kLogFile, "Error opening %s, errno = %u", mpath(list),
                static_cast<unsigned>(mgeterrno()));
      return;
    }
  } else if (mseek(list, 0, 0) != 0 || mdelete(list, mlength(list)) != 0) {
    return;
  }
  ListIndexBuild(list, u.kind);
  const int lost = u.state->marked;
  u.state->marked = 0;
  if (level == 0) return;
  if (lost) {
    LogPrintf(level, "%s changed on disk, reloaded; the entries not saved are lost.", u.name);
  } else {
    LogPrintf(level, "%s changed on disk, reloaded.", u.name);
  }
}

// One list: reloaded when its file's stamp moved on, or with force always,
// except that a list marked unsaved keeps its entries while its file has
// not changed (that file is only older). A stamp that cannot be taken for
// another reason than a missing file tells nothing: the list stays. A
// change is told at level.
void RefreshOne(WrittenList& u, bool force, int level) {
  MemFile* list = *u.list;
  if (!list || list != u.state->opened) return;
  PlatFileStamp now;
  int present = PlatFileGetStamp(mpath(list), &now);
  if (!present && PlatLastError() != ENOENT) return;
  bool changed = !SameStamp(now, u.state->stamp);
  if (changed || (force && !u.state->marked)) Reload(u, now, present, changed ? level : 0);
}

// Writes a list that may be marked; a marked list that is written after all
// loses its mark with a line in the program log.
int SaveMarked(Session& session, MemFile* list) {
  ListFileState* mark = StateOf(session, list);
  if (!SaveList(session, list)) {
    if (mark) mark->marked = 1;
    return 0;
  }
  if (mark && mark->marked) {
    mark->marked = 0;
    LogPrintf(kLogFile, "%s saved", mpath(list));
  }
  return 1;
}

// A list with no entries of its own to lose (unchanged, or created empty at
// start) fails its write-back silently; one whose added entries are still
// not in its file says so, in the log and, since the window is gone, on
// standard error.
void CloseOne(Session& session, MemFile*& list, int discard) {
  if (!list) return;
  ListFileState* mark = StateOf(session, list);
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
    LogPrintf(kLogFile, "%s saved", path);
    return;
  }
  char text[400];
  std::snprintf(text, sizeof text, "Error writing %s, errno = %u; the entries added to it are lost",
                path, static_cast<unsigned>(mgeterrno()));
  LogMessage(text, kLogFile);
  TellStandardError(text);
}

}  // namespace

int OpenLists(Session& session) {
  AppContext& app = session.app;
  std::array<WrittenList, 3> lists = WrittenLists(session);
  OpenDataList(app.dataFolder, lists[0]);
  session.blockedNumberCount = app.blockedNumbers ? CountNumbers(app.blockedNumbers) : 0;
  ListIndexBuild(app.blockedNumbers, LIST_INDEX_NUMBERS);

  std::string failure = OpenAreaCodes(app);
  if (!failure.empty()) ShowBox(failure.c_str(), BOX_ICON_ERROR);

  OpenDataList(app.dataFolder, lists[1]);
  session.blockedNameCount = app.blockedNames ? CountNames(app.blockedNames) : 0;
  ListIndexBuild(app.blockedNames, LIST_INDEX_NAMES);

  OpenDataList(app.dataFolder, lists[2]);
  session.friendCount = app.friends ? CountNumbers(app.friends) : 0;
  ListIndexBuild(app.friends, LIST_INDEX_NUMBERS);

  return app.blockedNumbers && app.blockedNames && app.friends ? 1 : 0;
}

void CloseLists(Session& session) {
  AppContext& app = session.app;
  // What is written at exit goes over the file as it is now, not as it was;
  // the window is gone, so a reload is told in the file alone.
  for (WrittenList& u : WrittenLists(session)) RefreshOne(u, false, kLogFile);
  CloseOne(session, app.blockedNumbers, 0);
  CloseOne(session, app.areaCodes, 1);  // read only: never written
  CloseOne(session, app.blockedNames, 0);
  CloseOne(session, app.friends, 0);
}

void ListFilesRefresh(Session& session) {
  for (WrittenList& u : WrittenLists(session)) RefreshOne(u, false, kLogShown);
}

std::string ListFilesReload(Session& session) {
  for (WrittenList& u : WrittenLists(session)) RefreshOne(u, true, kLogShown);
  mclose(session.app.areaCodes, 0, 1);
  session.app.areaCodes = nullptr;
  return OpenAreaCodes(session.app);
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

bool ListLookupSkipped(const Session& session, const MemFile* list, int count) {
  const ListFileState* u = StateOf(session, list);
  if (u && u->opened == list && (list->serial != u->openedSerial || list->edits != u->openedEdits)) {
    return false;
  }
  return count == 0;
}

int SaveList(Session& session, MemFile* file) {
  if (!file) return 0;
  const bool writes = mmodified(file) != 0;
  if (mflush(file, 0) != 0) return 0;
  // Our own write is no change on disk to reload; a list not written keeps
  // its stamp, so a change by someone else still shows.
  ListFileState* u = StateOf(session, file);
  if (writes && u && u->opened == file) PlatFileGetStamp(mpath(file), &u->stamp);
  return 1;
}

int SaveListAfterAdd(Session& session, MemFile* list) {
  for (WrittenList& u : WrittenLists(session)) {
    if (u.state->marked && *u.list != list) SaveMarked(session, *u.list);
  }
  // Last, so merrno is this list's.
  return SaveMarked(session, list);
}
