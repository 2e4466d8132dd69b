// Start-up and shutdown without a display: the single-instance lock, the
// offline switch, the call-log writer failing (no window, full shutdown),
// the font and window results, the hang-up of a call still held at exit, and
// the lines still queued when the window ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/app_context.h"
#include "app/startup.h"
#include "base/log.h"
#include "base/session.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/instance_lock.h"
#include "platform/syscalls.h"
#include "lists/list_files.h"
#include "modem/line_queue.h"
#include "screening/call_tick.h"
#include "support/killed_write.h"
#include "support/recording_front_end.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::string> gCalls;
int gFontResult = 1;
int gWindowResult = 0;
int gCountdownAtWindow = -1;
// Lines the window leaves in the queue as it ends.
std::vector<std::string> gQueuedAtWindowEnd;
// Run as the window opens, when start-up is complete.
std::function<void()> gAtWindow;
// The run's own session, from the window until the run drops it.
Session* gRunSession = nullptr;
// What the run's session held as it shut down (the font goes after the last
// call was hung up and the queue drained): the run drops the session before
// it returns, so this is the last of it a test can see.
struct SessionAtShutDown {
  int offline = -1;
  int hangupCountdown = -2;
} gAtShutDown;

void LoadIcon() { gCalls.push_back("icon"); }
int CreateFont() {
  gCalls.push_back("font");
  if (!gFontResult) PlatSetLastError(12);
  return gFontResult;
}
void DeleteFont() {
  gCalls.push_back("delete font");
  if (gRunSession) gAtShutDown = {gRunSession->offline, gRunSession->hangupCountdown};
  gRunSession = nullptr;
}
int RunWindow(Session& session) {
  gCalls.push_back("window");
  gRunSession = &session;
  if (gAtWindow) gAtWindow();
  if (gCountdownAtWindow > 0) session.hangupCountdown = gCountdownAtWindow;
  for (const std::string& line : gQueuedAtWindowEnd) QueAdd(line.c_str());
  if (gWindowResult == -1) PlatSetLastError(22);
  return gWindowResult;
}

const StartupHooks kHooks{LoadIcon, CreateFont, DeleteFont, RunWindow};

int FailEventfd(unsigned, int) {
  errno = EMFILE;
  return -1;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    gFontResult = 1;
    gWindowResult = 0;
    gCountdownAtWindow = -1;
    gQueuedAtWindowEnd.clear();
    gAtWindow = nullptr;
    gRunSession = nullptr;
    gAtShutDown = {};
    runtime_ = dir_.File("run");
    mkdir(runtime_.c_str(), 0700);
    setenv("APPDATA", dir_.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    SetFrontEnd(&ui_);
  }
  void TearDown() override {
    unsetenv("XDG_CACHE_HOME");
    SetFrontEnd(nullptr);
    PlatSysReset();
    DataFolderLockRelease();
    InstanceLockRelease();
    gRunSession = nullptr;
    // The run pointed the program log into this test's folder, which goes.
    LogSetFolder("");
  }
  std::string Data(const std::string& name) const { return dir_.File("Vexor/" + name); }
  std::string Log() const { return ReadFileBytes(Data("vexor_log.txt")); }

  TempDir dir_;
  std::string runtime_;
  RecordingFrontEnd ui_;
};

TEST(OfflineSwitch, OnlySlashThenOCounts) {
  struct Case {
    const char* arguments;
    int offline;
  } cases[] = {{"/o", 1}, {"/O", 1}, {"/offline", 1}, {"/o extra", 1}, {"o", 0},
               {"-o", 0}, {"/x", 0}, {"/", 0},        {"", 0},         {" /o", 0}};
  for (const Case& c : cases) EXPECT_EQ(IsOfflineSwitch(c.arguments), c.offline) << c.arguments;
  EXPECT_EQ(IsOfflineSwitch(nullptr), 0);
}

TEST_F(StartupTest, NormalRunInOrderAndSavesTheSettings) {
  EXPECT_EQ(RunVexor("", &kHooks), 0);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"icon", "font", "window", "delete font"}));
  EXPECT_EQ(gAtShutDown.offline, 1);  // a fresh settings file has no port
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_NE(ReadFileBytes(Data("vexor.ini")).find("windowx="), std::string::npos);
  EXPECT_NE(Log().find(std::string(65, '=') + "\r\n"), std::string::npos);
  EXPECT_EQ(Log().find("Program ending"), std::string::npos);
  // The lock is free again for the next start.
  EXPECT_EQ(InstanceLockTake(), INSTANCE_LOCK_TAKEN);
}

TEST_F(StartupTest, SecondInstanceIsToldAndStopsAtOnce) {
  char path[4096];
  ASSERT_TRUE(InstanceLockPath(path, sizeof path));
  EXPECT_EQ(std::string(path), runtime_ + "/Trelk.lock");
  int other = open(path, O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

  EXPECT_EQ(RunVexor("", &kHooks), 0);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].title, "Vexor");
  EXPECT_EQ(ui_.boxes[0].text, "Vexor already running.");
  EXPECT_EQ(ui_.boxes[0].icon, BOX_ICON_NONE);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_FALSE(FileExists(Data("vexor.ini")));
  close(other);
}

// A program of another environment (its run-time lock elsewhere) holds the
// data folder: the start is refused as by the run-time lock, before it
// reads or removes anything there.
TEST_F(StartupTest, TheDataFoldersLockRefusesASecondProgramOfAnyEnvironment) {
  ASSERT_EQ(mkdir(dir_.File("Vexor").c_str(), 0700), 0);
  WriteFileBytes(Data("vexor.ini.tmpABC123"), "a write of the other program");
  int other = open(Data("vexor.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(RunVexor("", &kHooks), kRunEnded);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, "Vexor already running.");
  EXPECT_EQ(ui_.boxes[0].icon, BOX_ICON_NONE);
  EXPECT_EQ(gCalls, std::vector<std::string>{"icon"});
  EXPECT_FALSE(FileExists(Data("vexor.ini")));
  EXPECT_TRUE(FileExists(Data("vexor.ini.tmpABC123")));
  // The run-time lock went with the refusal.
  EXPECT_EQ(InstanceLockTake(), INSTANCE_LOCK_TAKEN);
  close(other);
}

// An offline vexor-ctl edit holds either lock shared for a moment: the start
// waits for it and runs; one that never lets go fails the start after a few
// seconds ("lock not made"), as no program runs to say "already running" of.
TEST_F(StartupTest, AStartWaitsForAnEditAndFailsOnlyWhenItNeverEnds) {
  ASSERT_EQ(mkdir(dir_.File("Vexor").c_str(), 0700), 0);
  for (const char* lock : {"run/Trelk.lock", "Vexor/vexor.lock"}) {
    for (bool ends : {true, false}) {
      SCOPED_TRACE(std::string(lock) + (ends ? ", ends" : ", never ends"));
      gCalls.clear();
      ui_.boxes.clear();
      int edit = open(dir_.File(lock).c_str(), O_RDWR | O_CREAT, 0600);
      ASSERT_EQ(flock(edit, LOCK_SH | LOCK_NB), 0);
      std::thread ending;
      if (ends) {
        ending = std::thread([edit] {
          usleep(300000);
          close(edit);
        });
      }
      PlatSleepAdvancesClock(!ends);
      int result = RunVexor("", &kHooks);
      PlatSleepAdvancesClock(false);
      if (ends) {
        ending.join();
        EXPECT_EQ(result, kRunEnded);
        EXPECT_EQ(gCalls, (std::vector<std::string>{"icon", "font", "window", "delete font"}));
        EXPECT_TRUE(ui_.boxes.empty());
      } else {
        close(edit);
        EXPECT_EQ(result, kRunFailed);
        ASSERT_EQ(ui_.boxes.size(), 1u);
        EXPECT_EQ(ui_.boxes[0].text, "CreateMutex failed, rc = " + std::to_string(EWOULDBLOCK));
      }
      EXPECT_EQ(InstanceLockTake(), INSTANCE_LOCK_TAKEN);
      InstanceLockRelease();
    }
  }
}

TEST_F(StartupTest, LockThatCannotBeMadeIsReported) {
  std::string missing = dir_.File("no-such-folder");
  setenv("XDG_RUNTIME_DIR", missing.c_str(), 1);
  EXPECT_EQ(RunVexor("", &kHooks), kRunFailed);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, "CreateMutex failed, rc = " + std::to_string(ENOENT));
  EXPECT_EQ(ui_.boxes[0].icon, BOX_ICON_NONE);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(StartupTest, WithoutARuntimeFolderTheLockIsInAPrivateFolderOfOurOwn) {
  unsetenv("XDG_RUNTIME_DIR");
  std::string cache = dir_.File("cache");
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  ASSERT_EQ(InstanceLockTake(), INSTANCE_LOCK_TAKEN);
  std::string path = cache + "/vexor/Trelk.lock";
  char told[4096];
  ASSERT_TRUE(InstanceLockPath(told, sizeof told));
  EXPECT_EQ(std::string(told), path);
  struct stat st;
  ASSERT_EQ(lstat((cache + "/vexor").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  InstanceLockRelease();
  // A link there is not followed.
  unlink(path.c_str());
  ASSERT_EQ(symlink(dir_.File("elsewhere").c_str(), path.c_str()), 0);
  EXPECT_EQ(InstanceLockTake(), INSTANCE_LOCK_FAILED);
  EXPECT_FALSE(FileExists(dir_.File("elsewhere")));
}

TEST_F(StartupTest, CallLogWriterFailingSkipsTheWindowButShutsDownFully) {
  PlatSys().eventfd = FailEventfd;
  EXPECT_EQ(RunVexor("", &kHooks), kRunFailed);
  PlatSysReset();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"icon"}));
  EXPECT_FALSE(ui_.boxes.empty());  // the writer's own box
  EXPECT_NE(ReadFileBytes(Data("vexor.ini")).find("windowx="), std::string::npos);
  EXPECT_TRUE(FileExists(Data("block_numbers.txt")));
  EXPECT_EQ(InstanceLockTake(), INSTANCE_LOCK_TAKEN);
}

TEST_F(StartupTest, FontThatFailsIsAWarningAndTheRunGoesOn) {
  gFontResult = 0;
  EXPECT_EQ(RunVexor("", &kHooks), 0);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"icon", "font", "window"}));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, "CreateFontIndirect failed, rc = 12");
  EXPECT_EQ(ui_.boxes[0].icon, BOX_ICON_WARNING);
}

TEST_F(StartupTest, WindowThatCannotBeMadeIsLogged) {
  gWindowResult = -1;
  EXPECT_EQ(RunVexor("", &kHooks), kRunFailed);
  EXPECT_NE(Log().find("Program ending, DialogBoxParam rc = 4294967295, dwRc = 22\r\n"),
            std::string::npos)
      << Log();
  EXPECT_NE(ReadFileBytes(Data("vexor.ini")).find("windowx="), std::string::npos);
}

TEST_F(StartupTest, CallStillHeldAtExitIsHungUp) {
  gCountdownAtWindow = 7;
  EXPECT_EQ(RunVexor("/o", &kHooks), 0);
  EXPECT_EQ(gAtShutDown.hangupCountdown, -1);
  EXPECT_NE(Log().find("] Hanging up.\r\n"), std::string::npos) << Log();
}

// Lines queued just before the window ended (a sender was told they were
// taken) are logged, screened against the lists and written to the call log
// before those close; the blocked call among them is not answered, and the
// call still held is hung up first.
TEST_F(StartupTest, LinesQueuedAsTheWindowEndsAreTakenBeforeTheListsClose) {
  mkdir(dir_.File("Vexor").c_str(), 0700);
  WriteFileBytes(Data("block_numbers.txt"), "6135550199  03/21/24  SPAM CALLER\r\n");
  gCountdownAtWindow = 7;
  gQueuedAtWindowEnd = {"DATE = 0321", "TIME = 1405", "NMBR = 6135550199", "NAME = JOHN DOE",
                        "DATE = 0321", "TIME = 1406", "NMBR = 9055550111"};
  EXPECT_EQ(RunVexor("/o", &kHooks), 0);

  std::string calls = ReadFileBytes(Data("call_log.txt"));
  EXPECT_NE(calls.find("6135550199"), std::string::npos) << calls;
  EXPECT_NE(calls.find("9055550111"), std::string::npos) << calls;
  std::string log = Log();
  size_t hungUp = log.find("] Hanging up.\r\n");
  size_t first = log.find("] DATE = 0321\r\n");
  size_t blocked = log.find("] Blocked Number: SPAM CALLER\r\n");
  size_t notAnswered = log.find("] Closing, call not answered.\r\n");
  size_t last = log.find("] NMBR = 9055550111\r\n");
  ASSERT_NE(hungUp, std::string::npos) << log;
  ASSERT_NE(blocked, std::string::npos) << log;
  ASSERT_NE(notAnswered, std::string::npos) << log;
  ASSERT_NE(last, std::string::npos) << log;
  EXPECT_LT(hungUp, first);
  EXPECT_LT(blocked, notAnswered);
  EXPECT_EQ(log.find("Answering phone..."), std::string::npos) << log;
  EXPECT_EQ(log.find("] Hanging up.", hungUp + 1), std::string::npos) << log;
  EXPECT_EQ(gAtShutDown.hangupCountdown, -1);
}

}  // namespace

namespace {

// Replacements killed between making their temporary file and renaming it
// leave it behind. The next start, once it holds the lock and before it
// reads anything, removes every one of them, and only them; each file is
// the old or a new one, whole.
TEST_F(StartupTest, TemporariesOfKilledWritesAreGoneAtTheNextStart) {
  std::string folder = dir_.File("Vexor");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const char* const files[] = {"vexor.ini", kBlockedNumbersFileName, kBlockedNamesFileName,
                               kFriendsFileName};
  // Every version a file can have: the old one and two large new ones.
  auto version = [](const std::string& name, int n) {
    if (name == "vexor.ini") return "[common]\r\ncom=0\r\nwindowx=" + std::to_string(n) + "\r\n";
    return std::string(200000, static_cast<char>('A' + n)) + "\r\n";
  };
  for (const char* name : files) WriteFileBytes(Data(name), version(name, 0));
  // The user's own files, never a write of ours.
  WriteFileBytes(Data("notes.tmp123456"), "mine");
  WriteFileBytes(Data("vexor.ini.tmp.old"), "mine too");

  // One killed at the temporary file for sure, for each file...
  for (const char* name : files) KillAReplacement(Data(name), version(name, 1), true);
  // ...and many more killed wherever they were.
  std::mt19937 random(16);
  for (int i = 0; i < 200; i++) {
    const char* name = files[i % 4];
    KillAReplacement(Data(name), version(name, 1 + i % 2), false,
                     static_cast<int>(random() % 3000));
  }
  size_t left = TempLikeNames(folder).size() - 2;
  EXPECT_GE(left, 4u);

  // A start refused by a running instance touches none of it: that one may
  // be writing.
  int other = open(dir_.File("run/Trelk.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(RunVexor("", &kHooks), 0);
  EXPECT_EQ(TempLikeNames(folder).size(), left + 2);
  close(other);

  std::vector<std::string> atWindow = {"not run"};
  gAtWindow = [&] { atWindow = TempLikeNames(folder); };
  EXPECT_EQ(RunVexor("", &kHooks), 0);
  std::sort(atWindow.begin(), atWindow.end());
  EXPECT_EQ(atWindow, (std::vector<std::string>{"notes.tmp123456", "vexor.ini.tmp.old"}));
  EXPECT_EQ(ReadFileBytes(Data("notes.tmp123456")), "mine");
  for (const char* name : {kBlockedNumbersFileName, kBlockedNamesFileName, kFriendsFileName}) {
    std::string now = ReadFileBytes(Data(name));
    EXPECT_TRUE(now == version(name, 0) || now == version(name, 1) || now == version(name, 2))
        << name << " is torn: " << now.size() << " bytes";
  }
}

}  // namespace
