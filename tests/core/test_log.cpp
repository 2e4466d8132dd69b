#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/app_context.h"
#include "base/front_end.h"
#include "base/log.h"
#include "base/session.h"
#include "platform/clock.h"
#include "platform/syscalls.h"
#include "support/disk_faults.h"
#include "support/recording_front_end.h"
#include "support/small_disk.h"
#include "support/stderr_capture.h"
#include "support/temp_dir.h"

namespace {

class ProgramLog : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    UseDataFolder(session, dir.path());
    SetFrontEnd(&ui);
    PlatClockPin(1612360987);  // 3 February 2021, 14:03:07
  }
  void TearDown() override {
    PlatSysReset();
    PlatClockUnpin();
    SetFrontEnd(nullptr);
  }
  std::string LogFile() { return ReadFileBytes(dir.File("vexor_log.txt")); }

  Session session{};
  TempDir dir;
  RecordingFrontEnd ui;
};

TEST_F(ProgramLog, LevelsDecideWhatTheListShows) {
  LogMessage("Running Online", kLogShown);
  LogMessage("file only", kLogFile);
  LogMessage("odd level", 7);
  EXPECT_EQ(LogFile(),
            "[02/03/21 14:03:07] Running Online\r\n"
            "[02/03/21 14:03:07] file only\r\n"
            "[02/03/21 14:03:07] odd level\r\n");
  EXPECT_EQ(ui.Lines(), std::vector<std::string>{"[14:03:07] Running Online"});
}

TEST_F(ProgramLog, LevelTwoReachesTheListEvenWhenTheFileCannotBeWritten) {
  UseDataFolder(session, dir.File("missing-folder"));
  LogMessage("Answering phone...", kLogShown);
  EXPECT_EQ(ui.Lines(), std::vector<std::string>{"[14:03:07] Answering phone..."});
  EXPECT_FALSE(FileExists(dir.File("missing-folder")));
}

TEST_F(ProgramLog, ALogThatIsAFifoWithoutAReaderNeverHoldsTheCaller) {
  ASSERT_EQ(mkfifo(dir.File("vexor_log.txt").c_str(), 0600), 0);
  LogMessage("Running Offline", kLogShown);  // returns: the line is lost silently
  EXPECT_EQ(ui.Lines(), std::vector<std::string>{"[14:03:07] Running Offline"});
}

// What a call logs while the tick takes it is written once it is answered,
// stamped when it was logged, in its order, and before any box.
TEST_F(ProgramLog, ADeferralWritesItsLinesLaterAsTheyCameAndBeforeABox) {
  const std::string name = "[02/03/21 14:03:07] NAME = SPAMMER\r\n";
  const std::string blocked = "[02/03/21 14:03:10] Blocked Name: SPAMMER\r\n";
  const std::string fileOnly = "[02/03/21 14:03:10] file only\r\n";
  const std::string other = "[02/03/21 14:03:10] another thread\r\n";
  const std::string answering = "[02/03/21 14:03:10] Answering phone...\r\n";
  {
    LogDeferral deferral;
    LogMessage("NAME = SPAMMER", kLogShown);
    PlatClockPin(1612360990);  // three seconds on
    LogMessage("Blocked Name: SPAMMER", kLogShown);
    {
      LogDeferral inner;  // part of the outer one: its end writes nothing
      LogMessage("file only", kLogFile);
    }
    EXPECT_EQ(LogFile(), "");
    EXPECT_TRUE(ui.Lines().empty());
    // Another thread is not held back.
    std::thread([] { LogMessage("another thread", kLogFile); }).join();
    EXPECT_EQ(LogFile(), other);

    LogDeferredFlush();
    EXPECT_EQ(LogFile(), other + name + blocked + fileOnly);
    LogMessage("Answering phone...", kLogShown);
    ShowBox("a box", BOX_ICON_ERROR);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(LogFile(), other + name + blocked + fileOnly + answering);
    LogMessage("after the box", kLogFile);
    EXPECT_EQ(LogFile(), other + name + blocked + fileOnly + answering);
  }
  EXPECT_EQ(LogFile(), other + name + blocked + fileOnly + answering +
                           "[02/03/21 14:03:10] after the box\r\n");
  EXPECT_EQ(ui.Lines(), (std::vector<std::string>{"[14:03:07] NAME = SPAMMER",
                                                  "[14:03:10] Blocked Name: SPAMMER",
                                                  "[14:03:10] Answering phone..."}));
  // Ended: lines go straight to the file again.
  LogMessage("Running Online", kLogFile);
  EXPECT_NE(LogFile().find("] Running Online\r\n"), std::string::npos);
}

TEST_F(ProgramLog, LineLengthLimitAndVerbatimText) {
  struct Case {
    std::string message;
    std::string logged;
  } cases[] = {
      {std::string(235, 'x'), std::string(235, 'x')},
      {std::string(300, 'y'), std::string(235, 'y')},
      {"NAME = 100% %s %n %d", "NAME = 100% %s %n %d"},
      {"", ""},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir.File("vexor_log.txt"), "");
    LogMessage(c.message.c_str(), kLogFile);
    std::string expected = "[02/03/21 14:03:07] " + c.logged + "\r\n";
    EXPECT_EQ(LogFile(), expected);
    EXPECT_LE(LogFile().size() - 2, 255u);
  }
}

TEST_F(ProgramLog, LinesOfTwoThreadsNeverMix) {
  PlatClockUnpin();
  auto writer = [](char letter) {
    std::string text(200, letter);
    for (int i = 0; i < 300; i++) LogMessage(text.c_str(), kLogFile);
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  a.join();
  b.join();
  std::istringstream in(LogFile());
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    // "[MM/DD/YY HH:MM:SS] " then 200 of one letter, then the CR.
    bool whole = line.size() == 20 + 200 + 1 && line[0] == '[' && line[18] == ']' &&
                 line.back() == '\r' &&
                 (line.substr(20, 200) == std::string(200, 'a') ||
                  line.substr(20, 200) == std::string(200, 'b'));
    EXPECT_TRUE(whole) << line.substr(0, 60);
    lines++;
  }
  EXPECT_EQ(lines, 600);
}

// The limit counts units of 1000 bytes and is inclusive: with 256, a log of 256000 bytes moves and
// one of 255999 stays.
TEST_F(ProgramLog, RotationAtTheLimit) {
  struct Case {
    const char* name;
    int limit;
    size_t size;
    bool moved;
  } cases[] = {
      {"vexor_log.txt", 256, 256 * 1000, true},
      {"vexor_log.txt", 256, 256 * 1000 - 1, false},
      {"call_log.txt", 128, 128 * 1000, true},
      {"call_log.txt", 128, 128 * 1000 - 1, false},
  };
  for (const Case& c : cases) {
    std::string path = dir.File(c.name);
    std::string backup = path + ".backup";
    WriteFileBytes(path, std::string(c.size, 'L'));
    // An older backup is present in each case, so a move has to replace it and a log below the
    // limit has to leave it alone.
    WriteFileBytes(backup, "older backup");
    RotateLogFile(c.limit, path.c_str());
    if (c.moved) {
      EXPECT_FALSE(FileExists(path)) << c.name << " " << c.size;
      EXPECT_EQ(ReadFileBytes(backup).size(), c.size);
    } else {
      EXPECT_EQ(ReadFileBytes(path).size(), c.size);
      EXPECT_EQ(ReadFileBytes(backup), "older backup");
    }
  }
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ProgramLog, RotationWithoutALogOrWithAStuckBackup) {
  std::string path = dir.File("vexor_log.txt");
  RotateLogFile(256, path.c_str());
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(FileExists(path + ".backup"));
  LogMessage("first", kLogFile);
  EXPECT_EQ(LogFile(), "[02/03/21 14:03:07] first\r\n");

  // A backup that cannot be deleted keeps the log in place; it grows on.
  WriteFileBytes(path, std::string(300000, 'L'));
  ASSERT_EQ(mkdir((path + ".backup").c_str(), 0755), 0);
  WriteFileBytes(path + ".backup/keep", "x");
  RotateLogFile(256, path.c_str());
  EXPECT_EQ(ReadFileBytes(path).size(), 300000u);
  EXPECT_EQ(ReadFileBytes(path + ".backup/keep"), "x");
}

std::string Stamped(const std::string& text) { return "[02/03/21 14:03:07] " + text + "\r\n"; }

// The start-up rule while running: the line that brings the program log to
// 256 x 1000 bytes moves it to its backup (the older backup deleted first),
// and the next line starts a fresh log, so a long run keeps it bounded.
TEST_F(ProgramLog, ALongRunRotatesTheLogAtItsLimitAsAStartWould) {
  const std::string path = dir.File("vexor_log.txt");
  const std::string backup = path + ".backup";
  const std::string message(100, 'm');
  const long long line = 20 + 100 + 2;
  const long long limit = 256 * 1000;
  WriteFileBytes(path, std::string(250000, 'L'));  // earlier runs' lines
  WriteFileBytes(backup, "older backup");

  // 49 lines leave it 22 bytes short; the 50th reaches the limit.
  for (int i = 0; i < 49; i++) LogMessage(message.c_str(), kLogFile);
  EXPECT_EQ(static_cast<long long>(ReadFileBytes(path).size()), 250000 + 49 * line);
  EXPECT_EQ(ReadFileBytes(backup), "older backup");
  LogMessage(message.c_str(), kLogFile);
  EXPECT_FALSE(FileExists(path));
  std::string moved = ReadFileBytes(backup);
  EXPECT_EQ(static_cast<long long>(moved.size()), 250000 + 50 * line);
  EXPECT_EQ(moved.substr(moved.size() - static_cast<size_t>(line)), Stamped(message));
  LogMessage("next", kLogFile);
  EXPECT_EQ(ReadFileBytes(path), Stamped("next"));

  // Many limits' worth: the log never reaches its limit on disk, and every
  // backup is one whole log that did.
  long long largest = 0;
  int rotations = 0;
  for (int i = 0; i < 9000; i++) {
    LogMessage(message.c_str(), kLogFile);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      rotations++;
      struct stat b {};
      ASSERT_EQ(stat(backup.c_str(), &b), 0);
      EXPECT_GE(b.st_size, limit);
      EXPECT_LT(b.st_size, limit + line);
      continue;
    }
    largest = std::max(largest, static_cast<long long>(st.st_size));
  }
  EXPECT_LT(largest, limit);
  EXPECT_EQ(rotations, 4);  // 2,099 lines reach the limit; 9,000 lines fill four logs
}

// The count is checked against the file before the log moves: a log cut
// short meanwhile is not moved early, and a backup that cannot be deleted
// leaves the log in place, growing on, as at a start.
TEST_F(ProgramLog, ARunningRotationMovesOnlyALogThatReallyIsFull) {
  const std::string path = dir.File("vexor_log.txt");
  const std::string message(100, 'm');
  WriteFileBytes(path, std::string(250000, 'L'));
  LogMessage(message.c_str(), kLogFile);
  WriteFileBytes(path, "");  // cut by hand while running
  for (int i = 0; i < 60; i++) LogMessage(message.c_str(), kLogFile);
  EXPECT_EQ(ReadFileBytes(path).size(), 60u * 122u);
  EXPECT_FALSE(FileExists(path + ".backup"));

  ASSERT_EQ(mkdir((path + ".backup").c_str(), 0755), 0);
  WriteFileBytes(path + ".backup/keep", "x");
  WriteFileBytes(path, std::string(300000, 'L'));
  LogMessage("still written", kLogFile);
  LogMessage("and again", kLogFile);
  EXPECT_EQ(ReadFileBytes(path), std::string(300000, 'L') + Stamped("still written") +
                                     Stamped("and again"));
  EXPECT_EQ(ReadFileBytes(path + ".backup/keep"), "x");
}

// --- A log file that runs out of room ---------------------------------------

TEST_F(ProgramLog, ALineTheFileRefusesLeavesNothingBehindAndIsWrittenWithTheNext) {
  struct Case {
    const char* what;
    void (*fail)();
    bool kept;  // false: lost, as a file that cannot be opened always was
  } cases[] = {
      {"a write that stops short", [] { disk_faults::SetRoom(7); }, true},
      {"no room at all", [] { disk_faults::SetRoom(0); }, true},
      {"no room to make the file", [] { disk_faults::RefuseOpen(ENOSPC); }, true},
      {"a file that may not be opened", [] { disk_faults::RefuseOpen(EACCES); }, false},
  };
  std::string path = dir.File("vexor_log.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(path, "");
    RecordingFrontEnd view;
    SetFrontEnd(&view);
    disk_faults::Install("/vexor_log.txt");
    StderrCapture standardError;
    LogMessage("first", kLogFile);
    c.fail();
    LogMessage("second", kLogShown);
    LogMessage("third", kLogFile);
    // Not a byte of either line; the list shows its line all the same.
    EXPECT_EQ(LogFile(), Stamped("first"));
    EXPECT_EQ(view.Lines(), std::vector<std::string>{"[14:03:07] second"});
    SetFrontEnd(&ui);

    disk_faults::SetRoom(-1);
    disk_faults::RefuseOpen(0);
    LogMessage("fourth", kLogFile);
    PlatSysReset();
    if (c.kept) {
      EXPECT_EQ(LogFile(),
                Stamped("first") + Stamped("second") + Stamped("third") + Stamped("fourth"));
      // Told once, where it can still be seen, and once more at the end.
      EXPECT_EQ(standardError.Lines(),
                (std::vector<std::string>{
                    "Vexor: Error writing " + path + ", errno = 28; its lines wait until it can be written",
                    "Vexor: " + path + " written again"}));
    } else {
      EXPECT_EQ(LogFile(), Stamped("first") + Stamped("fourth"));
      EXPECT_EQ(standardError.Text(), "");
    }
  }
}

TEST_F(ProgramLog, PastItsBoundTheOldestKeptLinesGoAndStandardErrorSaysHowMany) {
  std::string path = dir.File("vexor_log.txt");
  disk_faults::Install("/vexor_log.txt");
  disk_faults::SetRoom(0);
  StderrCapture standardError;
  for (int i = 1; i <= 40; i++) LogMessage(("line " + std::to_string(i)).c_str(), kLogFile);
  disk_faults::SetRoom(-1);
  LogMessage("line 41", kLogFile);
  PlatSysReset();

  // Thirty-two lines wait at most: the eight oldest were dropped.
  std::string expected;
  for (int i = 9; i <= 41; i++) expected += Stamped("line " + std::to_string(i));
  EXPECT_EQ(LogFile(), expected);
  EXPECT_EQ(standardError.Lines(),
            (std::vector<std::string>{
                "Vexor: Error writing " + path + ", errno = 28; its lines wait until it can be written",
                "Vexor: " + path + ": more than 32 lines wait, the oldest are dropped",
                "Vexor: " + path + " written again; 8 lines were lost"}));
}

TEST_F(ProgramLog, OnARealFullDiskATornLineIsCutBackAndWrittenWholeLater) {
  SmallDisk disk(dir.File("disk"), 64);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Refusal();
  UseDataFolder(session, disk.Folder());
  std::string path = disk.File("vexor_log.txt");
  // Room for 10 bytes of the next line in the file's last page, none elsewhere.
  std::string earlier = TextLeavingRoom(1, 10);
  WriteFileBytes(path, earlier);
  disk.Fill();
  StderrCapture standardError;
  LogMessage("Answering phone...", kLogFile);
  LogMessage("Hanging up.", kLogFile);
  EXPECT_EQ(ReadFileBytes(path), earlier);
  ASSERT_EQ(standardError.Lines().size(), 1u) << standardError.Text();

  disk.Free();
  LogMessage("Running Offline", kLogFile);
  EXPECT_EQ(ReadFileBytes(path), earlier + Stamped("Answering phone...") + Stamped("Hanging up.") +
                                     Stamped("Running Offline"));
  EXPECT_EQ(standardError.Lines().size(), 2u) << standardError.Text();
}

}  // namespace
