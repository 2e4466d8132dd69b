// List files edited on disk while the program runs: noticed before the next
// decision and the next change, taken again, and never written over.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/app_context.h"
#include "lists/list_edit.h"
#include "base/log.h"
#include "lists/list_files.h"
#include "lists/list_remove.h"
#include "lists/lookups.h"
#include "lists/memfile.h"
#include "platform/syscalls.h"
#include "screening/screen_call.h"
#include "support/lists_fixture.h"

namespace {

using ListRefresh = ListsTest;

// The record is zeroed first, so fields other than number and name reach the decision as zero. The
// default name matches none of the name patterns used in these tests, which leaves the decision to
// the number lists.
int Screen(Session& session, const char* number, const char* name = "CALLER") {
  CallRecord call;
  std::memset(&call, 0, sizeof call);
  std::snprintf(call.number, sizeof call.number, "%s", number);
  std::snprintf(call.name, sizeof call.name, "%s", name);
  return ScreenCall(session, &call, 0);
}

// Compares whole texts, so the plain "reloaded." line does not also count the longer one that ends
// "the entries not saved are lost."
int CountOf(const std::vector<std::string>& texts, const std::string& text) {
  int n = 0;
  for (const std::string& t : texts) n += t == text;
  return n;
}

// Answers the add dialog with this number and name.
void Typed(RecordingFrontEnd& ui, const char* number, const char* name) {
  // The lambda keeps the two pointers, not copies of the text, so the strings must outlive each
  // later add; the callers pass literals. It stays installed until replaced, and one call to Typed
  // can answer several adds.
  ui.dialog = [number, name](ManualVariant, CallRecord* record) {
    std::snprintf(record->number, sizeof record->number, "%s", number);
    std::snprintf(record->name, sizeof record->name, "%s", name);
    return 1;
  };
}

TEST_F(ListRefresh, AHandEditCountsFromTheNextCallAndIsLoggedOnce) {
  struct Case {
    const char* file;
    std::string before;
    std::string after;
    const char* number;
    const char* name;
    int decision;
  } cases[] = {
      {"block_numbers.txt", "6135550199  03/21/24  A\r\n",
       "6135550199  03/21/24  A\r\n7055550100  03/21/24  BY HAND\r\n", "7055550100", "CALLER",
       SCREEN_BLOCK},
      {"block_names.txt", "SPAM\r\n", "HAND*\r\nSPAM\r\n", "7055550100", "HANDYMAN", SCREEN_BLOCK},
      {"friend_numbers.txt", "4165550100  03/21/24  MOM\r\n",
       "4165550100  03/21/24  MOM\r\n7055550100  03/21/24  PAL\r\n", "7055550100", "CALLER",
       SCREEN_FRIEND},
      // Taken out by hand: the call rings.
      {"block_numbers.txt", "6135550199  03/21/24  A\r\n7055550100  03/21/24  GONE\r\n",
       "6135550199  03/21/24  A\r\n", "7055550100", "CALLER", SCREEN_RING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.after);
    const std::string line = std::string(c.file) + " changed on disk, reloaded.";
    // The rows share one directory, so the files are emptied first. Otherwise the 7055550100 that
    // the first row leaves in block_numbers.txt would already block the call of the second row.
    for (const char* file : {"block_numbers.txt", "block_names.txt", "friend_numbers.txt"}) {
      Write(file, "");
    }
    Write(c.file, c.before);
    Open();
    // Shows that the decision differs before the edit, so the match further down must come from
    // the edit and not from the starting list.
    EXPECT_NE(Screen(session, c.number, c.name), c.decision);
    // The first and last rows expect the same line about block_numbers.txt, so the counts are
    // taken before the edit and compared with it, not with zero.
    int logged = CountOf(LogTexts(), line);
    int shown = CountOf(ListTexts(), line);
    Write(c.file, c.after);
    EXPECT_EQ(Screen(session, c.number, c.name), c.decision);
    // A second call with no edit in between must decide alike and add no line: the counts below
    // allow one for both calls together.
    EXPECT_EQ(Screen(session, c.number, c.name), c.decision);
    EXPECT_EQ(CountOf(LogTexts(), line), logged + 1);
    EXPECT_EQ(CountOf(ListTexts(), line), shown + 1);
    // Closing must not put the list back in another form; the bytes written by hand have to
    // remain.
    CloseLists(session);
    EXPECT_EQ(Read(c.file), c.after);
  }
}

// Each row opens the list, changes the file behind it, then makes one edit through the program. In
// the first row the session loads 6135550199, the hand adds 8005550100 and the program adds
// 7055550100. The result must hold all three in order; writing out the list as first loaded would
// drop the 800 line.
TEST_F(ListRefresh, AnEditIsMadeOnTheFileAsItIsOnDisk) {
  struct Case {
    const char* what;
    const char* file;
    std::string before;
    std::string byHand;
    // A plain function pointer takes lambdas without captures, so the fixture's session and front
    // end are handed in as arguments.
    void (*edit)(Session& session, RecordingFrontEnd& ui);
    std::string after;
  } cases[] = {
      {"block", "block_numbers.txt", "6135550199  03/21/24  A\r\n",
       "6135550199  03/21/24  A\r\n8005550100  03/21/24  HAND\r\n",
       [](Session& session, RecordingFrontEnd& ui) {
         Typed(ui, "7055550100", "TYPED");
         AddBlockedNumber(session, RowText());
       },
       "6135550199  03/21/24  A\r\n7055550100  03/21/24  TYPED\r\n8005550100  03/21/24  HAND\r\n"},
      {"friend", "friend_numbers.txt", "4165550100  03/21/24  MOM\r\n",
       "2125550100  03/21/24  HAND\r\n4165550100  03/21/24  MOM\r\n",
       [](Session& session, RecordingFrontEnd& ui) {
         Typed(ui, "3055550100", "TYPED");
         AddFriend(session, RowText());
       },
       "2125550100  03/21/24  HAND\r\n3055550100  03/21/24  TYPED\r\n4165550100  03/21/24  MOM\r\n"},
      {"block name", "block_names.txt", "Adams\r\n", "Adams\r\nZorro\r\n",
       [](Session& session, RecordingFrontEnd&) { AddBlockedNamePattern(session, "Young"); },
       "Adams\r\nYoung\r\nZorro\r\n"},
      {"unblock", "block_numbers.txt", "6135550199  03/21/24  A\r\n",
       "6135550199  03/21/24  A\r\n8005550100  03/21/24  HAND\r\n",
       [](Session& session, RecordingFrontEnd&) {
         EXPECT_EQ(RemoveNumber(session, session.app.blockedNumbers, "6135550199",
                                &session.blockedNumberCount)
                       .outcome,
                   EditOutcome::kRemoved);
       },
       "8005550100  03/21/24  HAND\r\n"},
      {"unblock what only the hand added", "block_numbers.txt", "6135550199  03/21/24  A\r\n",
       "6135550199  03/21/24  A\r\n8005550100  03/21/24  HAND\r\n",
       [](Session& session, RecordingFrontEnd&) {
         // This number was not in the file when the list was opened, so kRemoved can come back
         // only if the file is taken again before the search.
         EXPECT_EQ(RemoveNumber(session, session.app.blockedNumbers, "8005550100",
                                &session.blockedNumberCount)
                       .outcome,
                   EditOutcome::kRemoved);
       },
       "6135550199  03/21/24  A\r\n"},
      {"unblock name", "block_names.txt", "Adams\r\n", "Adams\r\nZorro\r\n",
       [](Session& session, RecordingFrontEnd&) {
         EXPECT_EQ(RemoveName(session, session.app.blockedNames, "Adams", &session.blockedNameCount)
                       .outcome,
                   EditOutcome::kRemoved);
       },
       "Zorro\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.file, c.before);
    Open();
    Write(c.file, c.byHand);
    c.edit(session, ui);
    // Read before closing, this shows that the edit itself wrote the file; the same check after
    // CloseLists shows that closing leaves it alone.
    EXPECT_EQ(Read(c.file), c.after);
    CloseLists(session);
    EXPECT_EQ(Read(c.file), c.after);
  }
}

// Each write changes the file's stamp, so the session has to take the new stamp as its own. If it
// did not, the next edit or decision would reload the list and log a change nobody made by hand.
TEST_F(ListRefresh, TheProgramsOwnWritesAreNoChangeOnDisk) {
  Open();
  Typed(ui, "7055550100", "TYPED");
  AddBlockedNumber(session, RowText());
  AddBlockedNamePattern(session, "Young");
  AddFriend(session, RowText());
  // The dialog gave the same number to both lists, and a friend entry wins over a blocked one. It
  // has to go before the decision below can be SCREEN_BLOCK.
  ASSERT_EQ(RemoveNumber(session, session.app.friends, "7055550100", &session.friendCount).outcome,
            EditOutcome::kRemoved);
  EXPECT_EQ(Screen(session, "7055550100"), SCREEN_BLOCK);
  for (const std::string& text : LogTexts()) {
    EXPECT_EQ(text.find("changed on disk"), std::string::npos) << text;
  }
}

// Both texts are 25 bytes long, so the size cannot give the change away; the two cases differ in
// what else does.
TEST_F(ListRefresh, AReplacedOrRewrittenFileOfTheSameSizeIsNoticed) {
  const std::string before = "6135550199  03/21/24  A\r\n";
  const std::string after = "7055550100  03/21/24  B\r\n";
  struct Case {
    const char* what;
    void (*change)(const std::string& path, const std::string& bytes);
  } cases[] = {
      {"another file renamed over it, its times set to the old one's",
       [](const std::string& path, const std::string& bytes) {
         struct stat old;
         ASSERT_EQ(stat(path.c_str(), &old), 0);
         WriteFileBytes(path + ".new", bytes);
         // With size and modification time both equal, what still tells the files apart is the
         // inode number and the change time. The new file exists beside the old one until the
         // rename, so the two cannot share an inode.
         timespec times[2] = {old.st_atim, old.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, (path + ".new").c_str(), times, 0), 0);
         ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
       }},
      {"rewritten in place a second later",
       [](const std::string& path, const std::string& bytes) {
         struct stat old;
         ASSERT_EQ(stat(path.c_str(), &old), 0);
         WriteFileBytes(path, bytes);
         // The time is set exactly one second on, so the test neither waits nor depends on how
         // finely the file system records times.
         timespec later = old.st_mtim;
         later.tv_sec += 1;
         timespec times[2] = {later, later};
         ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("block_numbers.txt", before);
    Open();
    c.change(dir.File("block_numbers.txt"), after);
    EXPECT_EQ(Screen(session, "7055550100"), SCREEN_BLOCK);
    // The old number must ring again: a reload replaces the list and does not merge the new lines
    // into it.
    EXPECT_EQ(Screen(session, "6135550199"), SCREEN_RING);
    CloseLists(session);
  }
}

TEST_F(ListRefresh, AFileRemovedByHandEmptiesItsListAndTheNextAddMakesItAgain) {
  Write("block_numbers.txt", "6135550199  03/21/24  A\r\n");
  Open();
  ASSERT_EQ(std::remove(dir.File("block_numbers.txt").c_str()), 0);
  // A missing file counts as a change like any other: the list becomes empty, and the reload is
  // logged once.
  EXPECT_EQ(Screen(session, "6135550199"), SCREEN_RING);
  EXPECT_EQ(CountOf(LogTexts(), "block_numbers.txt changed on disk, reloaded."), 1);
  Typed(ui, "7055550100", "TYPED");
  AddBlockedNumber(session, RowText());
  // The removed 6135550199 must not return with the add, which would happen if the old entries
  // were still in memory.
  EXPECT_EQ(Read("block_numbers.txt"), "7055550100  03/21/24  TYPED\r\n");
}

TEST_F(ListRefresh, AFileMadeByHandWhileItsListWasNewIsNotWrittenOverAtExit) {
  // No file at start: the list is new, to be written (empty) at exit.
  Open();
  Write("friend_numbers.txt", "4165550100  03/21/24  MOM\r\n");
  // No call is screened and no edit made after the file appears, so closing is the step that has
  // to notice it, and it logs the reload counted below.
  CloseLists(session);
  EXPECT_EQ(Read("friend_numbers.txt"), "4165550100  03/21/24  MOM\r\n");
  EXPECT_EQ(CountOf(LogTexts(), "friend_numbers.txt changed on disk, reloaded."), 1);
}

// The error is EIO, not the ENOENT of a missing file. A missing file empties its list, while this
// failure must leave the list as it is.
int FailingStat(const char*, struct stat*) {
  errno = EIO;
  return -1;
}

// Only the lists' files count: the program log measures its own file once,
// at its first line, which may be a line of the decision.
int statCalls = 0;
int CountedStat(const char* path, struct stat* st) {
  if (!std::string(path).ends_with(kProgramLogFileName)) statCalls++;
  return ::stat(path, st);
}

TEST_F(ListRefresh, EachDecisionLooksAtEachListOnceThroughThePlatform) {
  Write("block_numbers.txt", "6135550199  03/21/24  A\r\n");
  Open();
  // Installed after Open, so the looks taken while opening are not counted.
  PlatSys().stat = CountedStat;
  statCalls = 0;
  Screen(session, "6135550199");
  // One look for each of the two block lists and the friends list, though the number alone already
  // settles this call.
  EXPECT_EQ(statCalls, 3);

  // A file that cannot be looked at tells nothing: the list stays in use.
  Write("block_numbers.txt", "");
  PlatSys().stat = FailingStat;
  // The file is empty by now, but with stat failing the entry in memory still blocks. Once the
  // real stat is back, the next decision sees the change and the number rings.
  EXPECT_EQ(Screen(session, "6135550199"), SCREEN_BLOCK);
  PlatSysReset();
  EXPECT_EQ(Screen(session, "6135550199"), SCREEN_RING);
}

// Saving a list ends in a rename, so this makes the save fail while the added entry stays in
// memory.
int FailingRename(const char*, const char*) {
  errno = EIO;
  return -1;
}

TEST_F(ListRefresh, UnsavedEntriesGiveWayToANewerFileAndTheLineSaysSo) {
  Write("block_numbers.txt", "6135550199  03/21/24  A\r\n");
  Open();
  Typed(ui, "7055550100", "UNSAVED");
  PlatSys().rename = FailingRename;
  AddBlockedNumber(session, RowText());
  // The real calls return before the next decision, so the failed save is the one thing left over:
  // an entry in memory that the file lacks.
  PlatSysReset();
  ASSERT_EQ(Screen(session, "7055550100"), SCREEN_BLOCK);  // in use, though not on disk

  Write("block_numbers.txt", "6135550199  03/21/24  A\r\n8005550100  03/21/24  HAND\r\n");
  EXPECT_EQ(Screen(session, "8005550100"), SCREEN_BLOCK);
  EXPECT_EQ(Screen(session, "7055550100"), SCREEN_RING);
  EXPECT_EQ(CountOf(LogTexts(),
                    "block_numbers.txt changed on disk, reloaded; the entries not saved are lost."),
            1);
  // The dropped entry must not come back here either: closing has no unsaved change left to write.
  CloseLists(session);
  EXPECT_EQ(Read("block_numbers.txt"), "6135550199  03/21/24  A\r\n8005550100  03/21/24  HAND\r\n");
}

// A stat that gives the stamp the file had when it was opened, whatever
// happened since: what a change too quick for the file times looks like.
struct stat frozen;
// Freezes one file and passes the others to the real stat. The frozen value must be filled in
// before this is installed.
int FrozenStat(const char* path, struct stat* st) {
  if (std::strstr(path, "block_numbers.txt") == nullptr) return ::stat(path, st);
  *st = frozen;
  return 0;
}

TEST_F(ListRefresh, AReloadAskedForTakesEveryListAndTheAreaCodesAgain) {
  Write("block_numbers.txt", "6135550199  03/21/24  A\r\n");
  Write("block_names.txt", "Adams\r\n");
  UseAreaCodes("416     Toronto         Toronto, Ontario\r\n");
  Open();
  // Taken after Open and before the rewrite, so it equals the stamp the session holds for the
  // file.
  ASSERT_EQ(stat(dir.File("block_numbers.txt").c_str(), &frozen), 0);
  PlatSys().stat = FrozenStat;
  Write("block_numbers.txt", "7055550100  03/21/24  B\r\n");
  EXPECT_EQ(Screen(session, "7055550100"), SCREEN_RING);  // the stamp did not move

  // The names list, unsaved and with its file unchanged, keeps its entry.
  auto rename = PlatSys().rename;
  PlatSys().rename = FailingRename;
  AddBlockedNamePattern(session, "Young");
  // Puts back just the rename. PlatSysReset would also take out FrozenStat, and the changed stamp
  // would then cause a reload by itself.
  PlatSys().rename = rename;
  Write("areacodes2.txt", "705     Sudbury         Sudbury, Ontario\r\n");
  std::snprintf(session.app.areaCodePath, sizeof session.app.areaCodePath, "%s",
                dir.File("areacodes2.txt").c_str());

  // Takes block_numbers.txt again although its stamp looks unchanged, and reads the area codes
  // from the path set above.
  ListFilesReload(session);
  EXPECT_EQ(Screen(session, "7055550100"), SCREEN_BLOCK);
  EXPECT_EQ(Screen(session, "6135550199"), SCREEN_RING);
  // The number is on no list, so the block comes from the unsaved name, which the reload kept.
  EXPECT_EQ(Screen(session, "2125550100", "Young"), SCREEN_BLOCK);
  // The first area code file held just 416, so finding 705 shows that the second one is in use.
  EXPECT_EQ(LookupAreaCode(session, "7055550100"), 705);
  EXPECT_EQ(ListTexts().back(), "Sudbury, Ontario");
  // A reload that was asked for is not reported as a change found on disk.
  for (const std::string& text : LogTexts()) {
    EXPECT_EQ(text.find("changed on disk"), std::string::npos) << text;
  }
}

}  // namespace
