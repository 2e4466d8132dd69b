/*
 * Tests how the call lists are loaded from text files, counted, saved and closed. Most tests put
 * files into the fixture's folder, call Open(), look at the list pointers and counts in session
 * and at the message boxes recorded in ui, and end with CloseLists(). Whether a file was written
 * is judged by its inode as well as its bytes. Failures are forced through the replaceable system
 * open, an allocation switch or an overlong folder, and each must be undone before later steps
 * rely on normal behaviour.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/app_context.h"
#include "lists/list_files.h"
#include "lists/lookups.h"
#include "lists/memfile.h"
#include "platform/syscalls.h"
#include "support/lists_fixture.h"

namespace {

using ListFiles = ListsTest;

// The order matters: tests pair index i here with blockedNumbers, blockedNames and friends, in
// that order.
const char* const kListNames[] = {"block_numbers.txt", "block_names.txt", "friend_numbers.txt"};

// Gives 0 when stat fails, so two missing files would compare as equal; callers write the file
// first.
ino_t InodeOf(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_ino;
}

std::string Repeat(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; i++) out += line;
  return out;
}

// The system's open, failing with EACCES for paths that end in failName.
std::string failName;
// Compares only the tail of the path, so a test can name a file without its folder. An empty
// failName matches every path, so it has to be set before this function is installed.
int OpenFailingOne(const char* path, int flags, mode_t mode) {
  size_t n = std::strlen(path);
  // The length test comes first because the subtraction is unsigned and would wrap for a path
  // shorter than failName.
  if (n >= failName.size() && failName == path + (n - failName.size())) {
    errno = EACCES;
    return -1;
  }
  return ::open(path, flags, mode);
}

TEST_F(ListFiles, FirstStartOpensEmptyListsSilentlyAndWritesThemAtShutdown) {
  Open();
  EXPECT_TRUE(ui.boxes.empty());
  ASSERT_NE(session.app.blockedNumbers, nullptr);
  ASSERT_NE(session.app.blockedNames, nullptr);
  ASSERT_NE(session.app.friends, nullptr);
  EXPECT_EQ(session.app.areaCodes, nullptr);
  EXPECT_EQ(session.blockedNumberCount, 0);
  EXPECT_EQ(session.blockedNameCount, 0);
  EXPECT_EQ(session.friendCount, 0);
  // Opening a list that has no file leaves the disk alone; the empty files appear only with
  // CloseLists() below.
  for (const char* name : kListNames) EXPECT_FALSE(FileExists(dir.File(name))) << name;

  CloseLists(session);
  EXPECT_EQ(session.app.blockedNumbers, nullptr);
  EXPECT_EQ(session.app.blockedNames, nullptr);
  EXPECT_EQ(session.app.friends, nullptr);
  for (const char* name : kListNames) {
    EXPECT_TRUE(FileExists(dir.File(name))) << name;
    EXPECT_EQ(Read(name), "") << name;
  }
}

TEST_F(ListFiles, UnchangedListsAreNotRewrittenAtShutdown) {
  Write("block_numbers.txt", "");
  Write("block_names.txt", "SMITH JOHN\r\n");
  // No line end on purpose: a write-back that tidied the text would show in the final comparison.
  Write("friend_numbers.txt", "9055551111  01/02/20  MOM");
  std::vector<ino_t> before;
  for (const char* name : kListNames) before.push_back(InodeOf(dir.File(name)));

  Open();
  CloseLists(session);

  // A write-back replaces the file by a new one, so an untouched list keeps
  // the very file it had.
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(InodeOf(dir.File(kListNames[i])), before[i]) << kListNames[i];
  EXPECT_EQ(Read("friend_numbers.txt"), "9055551111  01/02/20  MOM");
}

// An entry is a first word of exactly ten characters followed by a blank; the characters need not
// be digits, as the ABCDEFGHIJ case shows. The limit is on lines read, not on entries found: after
// 2000 short lines only 48 of the 100 good ones are reached, since 2000 + 48 = 2048.
TEST_F(ListFiles, CountNumbersFollowsTheFirstWordRuleAndStopsAfter2048Lines) {
  const std::string good = "4165551234  01/02/20  SMITH JOHN\r\n";
  struct Case {
    const char* what;
    std::string content;
    int count;
  } cases[] = {
      {"empty", "", 0},
      {"one entry", good, 1},
      {"3000 entries", Repeat(good, 3000), 2048},
      {"short lines count towards the 2048", Repeat("x\r\n", 2000) + Repeat(good, 100), 48},
      {"ten digits alone", "4165551234\r\n", 0},
      {"ten non-digits and a blank", "ABCDEFGHIJ  01/02/20  X\r\n", 1},
      {"nine digits", "416555123  01/02/20  X\r\n", 0},
      {"eleven digits", "41655512345  01/02/20  X\r\n", 0},
      {"tab after the digits", "4165551234\t01/02/20  X\r\n", 0},
      {"leading blank", " 4165551234  01/02/20  X\r\n", 0},
      {"blank lines and CR-only ends", "\r\r" + std::string("4165551234  A\r4165551235  B\r\r\n"), 2},
      {"no line end at all", "4165551234  01/02/20  X", 1},
      {"NUL inside the digits", std::string("41655\0" "1234  X\r\n", 15), 0},
      {"300-character line", "4165551234 " + std::string(289, 'x') + "\r\n", 1},
  };
  for (const Case& c : cases) {
    MemFile* file = MemFromBytes(c.content);
    EXPECT_EQ(CountNumbers(file), c.count) << c.what;
    mclose(file, 0, 1);
  }
}

// Unlike CountNumbers, there is no line limit here, and a long line adds one for each piece it is
// read in. The case with NULs gives its length of 10 explicitly, as a plain literal would end at
// the first NUL; its first line reads as empty and only the \x01\xff line counts.
TEST_F(ListFiles, CountNamesCountsEveryNonEmptyPiece) {
  struct Case {
    const char* what;
    std::string content;
    int count;
  } cases[] = {
      {"empty", "", 0},
      {"two names", "Adams\r\nJones\r\n", 2},
      {"blank lines", "\r\n\r\nAdams\r\n\r\n\r\nJones", 2},
      {"CR-only ends", "Adams\rJones\rYoung\r", 3},
      {"300 characters read as three pieces", std::string(300, 'n') + "\r\n", 3},
      // A piece that starts with a NUL reads as an empty text.
      {"NULs and tabs", std::string("\0\0\tX\r\n\x01\xff\r\n", 10), 1},
      {"5000 names, no limit", Repeat("NAME\r\n", 5000), 5000},
  };
  for (const Case& c : cases) {
    MemFile* file = MemFromBytes(c.content);
    EXPECT_EQ(CountNames(file), c.count) << c.what;
    mclose(file, 0, 1);
  }
}

// The three counts differ (2, 3 and 1), so a count stored in the wrong field would be noticed.
TEST_F(ListFiles, OpenListsSetsEachCount) {
  Write("block_numbers.txt", "4165551234  01/02/20  A\r\n9055551234  01/02/20  B\r\n");
  Write("block_names.txt", "Adams\r\nJones\r\nSMITH\r\n");
  Write("friend_numbers.txt", "6135551111  01/02/20  MOM\r\n");
  Open();
  EXPECT_EQ(session.blockedNumberCount, 2);
  EXPECT_EQ(session.blockedNameCount, 3);
  EXPECT_EQ(session.friendCount, 1);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ListFiles, UnreadableListShowsTheOpeningBoxAndTheOthersStillOpen) {
  for (const char* name : kListNames) {
    SCOPED_TRACE(name);
    // This line counts as one entry under both the number rule and the name rule, so each list
    // that opens must report 1.
    for (const char* each : kListNames) Write(each, "4165551234  01/02/20  A\r\n");
    // The fixture lives through all three rounds, so boxes from the previous round would spoil the
    // size check.
    ui.boxes.clear();
    failName = name;
    PlatSys().open = OpenFailingOne;
    Open();
    // Put back right after Open(), so that CloseLists() and the next round's writes run with the
    // normal system calls.
    PlatSysReset();

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Vexor");
    // On Linux 13 is EACCES, the value OpenFailingOne sets.
    EXPECT_EQ(ui.boxes[0].text, "Error opening " + dir.File(name) + ", errno = 13");
    EXPECT_EQ(ui.boxes[0].icon, BOX_ICON_ERROR);

    MemFile* lists[] = {session.app.blockedNumbers, session.app.blockedNames, session.app.friends};
    int counts[] = {session.blockedNumberCount, session.blockedNameCount, session.friendCount};
    for (int i = 0; i < 3; i++) {
      // Built as a std::string so that the text is compared, not the pointers.
      bool failed = std::string(kListNames[i]) == name;
      EXPECT_EQ(lists[i] == nullptr, failed) << kListNames[i];
      EXPECT_EQ(counts[i], failed ? 0 : 1) << kListNames[i];
    }
    CloseLists(session);
  }
}

TEST_F(ListFiles, ListThatCannotBeMadeShowsTheCreatingBox) {
  mfailalloc = 1;  // the new list's record
  MemFile* file = OpenListFile(dir.File("block_names.txt").c_str(), 1);
  // Switched off before the checks, so that only the call under test meets the failure; it is
  // reported as 12, which is ENOMEM on Linux.
  mfailalloc = 0;
  EXPECT_EQ(file, nullptr);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Error creating " + dir.File("block_names.txt") + ", errno = 12");
  EXPECT_EQ(ui.boxes[0].icon, BOX_ICON_ERROR);
}

// A second argument of 0 means a missing file yields no list, while with 1 an empty or null path
// still yields none. None of these cases counts as an error worth a box.
TEST_F(ListFiles, OpenListFileWithoutCreationOrPathGivesNothingSilently) {
  EXPECT_EQ(OpenListFile(dir.File("missing.txt").c_str(), 0), nullptr);
  EXPECT_EQ(OpenListFile("", 1), nullptr);
  EXPECT_EQ(OpenListFile(nullptr, 1), nullptr);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_FALSE(FileExists(dir.File("missing.txt")));
}

// The folder part is 251 characters with its slash, and block_names.txt brings the path to 266.
// Error 36 is ENAMETOOLONG on Linux. All three lists must fail with it rather than open some
// shortened path.
TEST_F(ListFiles, DataFolderWithoutRoomForTheNameIsReportedNotCut) {
  std::string folder(250, 'd');
  std::snprintf(session.app.dataFolder, sizeof session.app.dataFolder, "%s/", folder.c_str());
  Open();
  ASSERT_EQ(ui.boxes.size(), 3u);
  for (const RecordedBox& box : ui.boxes) {
    // A rfind that may only match at position 0 is a starts-with test; the whole folder name has
    // to appear in the message.
    EXPECT_EQ(box.text.rfind("Error opening " + folder + "/", 0), 0u) << box.text;
    EXPECT_NE(box.text.find(", errno = 36"), std::string::npos) << box.text;
  }
  EXPECT_EQ(session.app.blockedNumbers, nullptr);
  EXPECT_EQ(session.app.blockedNames, nullptr);
  EXPECT_EQ(session.app.friends, nullptr);
}

TEST_F(ListFiles, AreaCodeFileIsOptionalAndNeverWritten) {
  // No setting: nothing is tried.
  Open();
  EXPECT_EQ(session.app.areaCodes, nullptr);
  CloseLists(session);

  // A missing file: silent.
  std::snprintf(session.app.areaCodePath, sizeof session.app.areaCodePath, "%s",
                dir.File("none.txt").c_str());
  Open();
  EXPECT_EQ(session.app.areaCodes, nullptr);
  EXPECT_TRUE(ui.boxes.empty());
  CloseLists(session);
  EXPECT_FALSE(FileExists(dir.File("none.txt")));

  // Present: loaded, and left as it was.
  UseAreaCodes("416\t\t\tToronto, ON\r\n");
  // Taken after UseAreaCodes() has set up the file, so a different inode later can only come from
  // opening or closing the lists.
  ino_t before = InodeOf(dir.File("areacodes.txt"));
  Open();
  ASSERT_NE(session.app.areaCodes, nullptr);
  CloseLists(session);
  EXPECT_EQ(session.app.areaCodes, nullptr);
  EXPECT_EQ(InodeOf(dir.File("areacodes.txt")), before);
  EXPECT_EQ(Read("areacodes.txt"), "416\t\t\tToronto, ON\r\n");
  EXPECT_TRUE(ui.boxes.empty());
}

// A missing area code file is passed over in silence, but one that exists and can't be opened is
// reported, and the other lists still load.
TEST_F(ListFiles, UnreadableAreaCodeFileShowsTheOpeningBox) {
  UseAreaCodes("416\t\t\tToronto, ON\r\n");
  failName = "areacodes.txt";
  PlatSys().open = OpenFailingOne;
  Open();
  PlatSysReset();
  EXPECT_EQ(session.app.areaCodes, nullptr);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Error opening " + dir.File("areacodes.txt") + ", errno = 13");
  EXPECT_EQ(ui.boxes[0].icon, BOX_ICON_ERROR);
  EXPECT_NE(session.app.friends, nullptr);
}

// SaveList gives 1 both when it wrote the file and when nothing had changed; 0 here stands for a
// null list.
TEST_F(ListFiles, SaveListReplacesTheFileOnlyWhenChanged) {
  Write("block_names.txt", "Adams\r\n");
  Open();
  ino_t before = InodeOf(dir.File("block_names.txt"));
  EXPECT_EQ(SaveList(session, session.app.blockedNames), 1);  // nothing to do
  EXPECT_EQ(InodeOf(dir.File("block_names.txt")), before);

  // minsert works at the current position, so the move to the end makes Jones the last line;
  // minsert also supplies the \r\n seen in the saved file.
  mseek(session.app.blockedNames, 0, 2);
  ASSERT_EQ(minsert("Jones", session.app.blockedNames), 0);
  EXPECT_EQ(SaveList(session, session.app.blockedNames), 1);
  EXPECT_EQ(Read("block_names.txt"), "Adams\r\nJones\r\n");
  // Saving clears the change mark, so the list counts as untouched again.
  EXPECT_EQ(mmodified(session.app.blockedNames), 0u);
  EXPECT_EQ(SaveList(session, nullptr), 0);
}

TEST_F(ListFiles, ListsOfAnyBytesReadWithoutHarm) {
  // Every byte value, NULs, very long lines, tabs, CR-only and no line ends.
  std::string noise;
  for (int i = 0; i < 256; i++) noise += static_cast<char>(i);
  std::string content = noise + std::string(5000, '7') + "\r" + std::string("\0\0\0", 3) +
                        "\t\t\t4165551234  01/02/20  X" + noise + noise;
  for (const char* name : kListNames) Write(name, content);
  UseAreaCodes(content);
  Open();
  ASSERT_NE(session.app.blockedNumbers, nullptr);
  ASSERT_NE(session.app.areaCodes, nullptr);
  char name[64];
  // The number is in the bytes, but behind NULs and tabs instead of at the start of a line, so it
  // is no entry.
  EXPECT_EQ(IsBlockedNumber(session, "4165551234", name), 0);
  EXPECT_EQ(IsFriend(session, "4165551234", name), 0);
  // These results are left unchecked: the calls only have to come back, whatever the bytes.
  IsBlockedName(session, "X");
  LookupAreaCode(session, "4165551234");
  LookupAreaCode(session, "0125551234");
  CloseLists(session);
  // Lookups must not mark a list as changed or alter it, so every byte is still there after
  // closing.
  for (const char* each : kListNames) EXPECT_EQ(Read(each), content) << each;
}

}  // namespace
