// vexord as a service manager runs it: what the window's list would show on
// standard output in the window's order, a box as a log line and a line on
// standard error, SIGTERM ending it as the close box ends the window (lists,
// settings and logs written), and one program per user whichever of vexor
// and vexord came first. The screening table itself runs against vexord as
// the vexord.* cases of the end-to-end programs.
#include <gtest/gtest.h>

#include <poll.h>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance_lock.h"
#include "support/e2e_screening.h"
#include "support/program_test.h"

namespace {

// The list lines ("[HH:MM:SS] text") of output, without their stamps.
std::vector<std::string> ListTexts(const std::string& output) {
  std::vector<std::string> texts;
  for (const std::string& line : OutputLines(output)) {
    if (line.size() > 11 && line[0] == '[' && line[9] == ']' && line[10] == ' ') {
      texts.push_back(line.substr(11));
    }
  }
  return texts;
}

bool HasFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class DaemonTest : public ProgramTest {
 protected:
  ::testing::AssertionResult StartDaemonOnline(const ModemSim& sim, pid_t* pid) {
    run_.MapPorts({{1, sim.Device()}});
    run_.Settings(1);
    *pid = run_.StartProgram("vexord");
    if (!run_.WaitForLog("] OK\r\n", 20000)) {
      return ::testing::AssertionFailure() << "no reply to ATI0\n" << run_.Log() << run_.Errors();
    }
    return ::testing::AssertionSuccess();
  }

  ModemSim sim_{dir_.path()};
};

TEST_F(DaemonTest, StartUpLinesGoToStandardOutputInTheWindowsOrder) {
  Lists();
  pid_t vexord;
  ASSERT_TRUE(StartDaemonOnline(sim_, &vexord));
  std::vector<std::string> shown = ListTexts(run_.Errors());
  std::vector<std::string> expected = {
      "Modem detected on COM1",          "Database loaded, 1 blocked numbers",
      "Blocked names database not loaded", "Database loaded, 1 friends",
      "Running Online"};
  ASSERT_GE(shown.size(), expected.size()) << run_.Errors();
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 5), expected);
  // The modem's reply to the identification request follows through the tick.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "OK"), shown.end()) << run_.Errors();
  EXPECT_EQ(run_.Stop(vexord), 0);
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();
}

TEST_F(DaemonTest, ABlockedCallIsAnsweredHungUpAndShown) {
  Lists();
  pid_t vexord;
  ASSERT_TRUE(StartDaemonOnline(sim_, &vexord));
  ASSERT_EQ(sim_.Command("set date 0321"), "ok");
  ASSERT_EQ(sim_.Command("set time 1405"), "ok");
  ASSERT_EQ(sim_.Command("set rings 1"), "ok");
  ASSERT_EQ(sim_.Command("ring 6135550199 JOHN DOE").rfind("ok", 0), 0u);
  ASSERT_TRUE(run_.WaitForLog("Hanging up.", 30000)) << run_.Log();
  EXPECT_GE(sim_.Count("hook", "off"), 1);
  std::vector<std::string> shown = ListTexts(run_.Errors());
  for (const char* text : {"NMBR = 6135550199", "Blocked Number: SPAM CALLER",
                           "Answering phone...", "Hanging up."}) {
    EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << text;
  }
  // The call's own line, as the list shows it.
  std::vector<std::string> all = OutputLines(run_.Errors());
  EXPECT_NE(std::find(all.begin(), all.end(), CallLogLine("6135550199", "0321", "1405", "JOHN DOE")),
            all.end())
      << run_.Errors();
  EXPECT_EQ(run_.Stop(vexord), 0);
}

// vexor-ctl status tells the port and the calls, and a modem that went away
// while the program reconnects.
TEST_F(DaemonTest, StatusTellsTheModemsState) {
  pid_t vexord;
  ASSERT_TRUE(StartDaemonOnline(sim_, &vexord));
  ASSERT_EQ(sim_.Command("set rings 1"), "ok");
  ASSERT_EQ(sim_.Command("ring 9055550111 PIZZA PLACE").rfind("ok", 0), 0u);
  ASSERT_TRUE(WaitUntil([&] { return run_.Log().find("PIZZA PLACE") != std::string::npos; },
                        15000))
      << run_.Log();
  std::string output;
  EXPECT_EQ(run_.Ctl({"status"}, &output), 0);
  EXPECT_EQ(output, "Running Online on COM1, 1 call this run, modem ok\n");
  ASSERT_EQ(sim_.Command("vanish").rfind("ok", 0), 0u);
  ASSERT_TRUE(run_.WaitForLog("Modem connection lost on COM1: reconnecting.", 15000)) << run_.Log();
  EXPECT_EQ(run_.Ctl({"status"}, &output), 0);
  EXPECT_EQ(output, "Running Online on COM1, 1 call this run, modem lost, reconnecting\n");
  EXPECT_EQ(run_.Stop(vexord), 0);
}

TEST_F(DaemonTest, SigtermSavesListsSettingsAndLogsAsTheCloseBox) {
  Lists();
  pid_t vexord;
  ASSERT_TRUE(StartDaemonOnline(sim_, &vexord));
  // An entry added while it runs is in its file before the answer, and
  // still there after the end.
  ASSERT_EQ(run_.Ctl({"friend", "9055550111", "PIZZA PLACE"}), 0);
  EXPECT_EQ(run_.Stop(vexord, 15), 0);
  std::vector<std::string> texts = run_.LogTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(run_.LogIndex("Program close message received."), -1) << run_.Log();
  std::string written = ReadFileBytes(run_.DataFile("vexor.ini"));
  EXPECT_EQ(written, SettingsOverPortText(written, "1"));
  EXPECT_NE(ReadFileBytes(run_.DataFile("friend_numbers.txt")).find("9055550111  "),
            std::string::npos);
  EXPECT_FALSE(HasFile(run_.RuntimeFolder() + "/vexor.sock"));
  EXPECT_FALSE(HasFile(run_.RuntimeFolder() + "/vexor-ctl.sock"));
}

TEST_F(DaemonTest, SigintEndsItAsSigtermDoes) {
  run_.Settings(0);
  pid_t vexord = run_.StartProgram("vexord");
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000));
  EXPECT_EQ(run_.Stop(vexord, SIGINT), 0);
  EXPECT_EQ(run_.CountInLog("Program close message received."), 1) << run_.Log();
}

// SIGHUP is the service manager's reload: the settings that count without a
// restart and the lists are taken again from their files, edited by hand,
// and vexord runs on with them.
TEST_F(DaemonTest, SighupReloadsTheSettingsAndListsAndRunsOn) {
  Lists();
  run_.Settings(0);
  pid_t vexord = run_.StartProgram("vexord");
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000));
  run_.WriteData("vexor.ini", ReadFileBytes(run_.DataFile("vexor.ini")) +
                                  "[screening]\r\nblockprivate=1\r\n");
  run_.WriteData("friend_numbers.txt", "4165550100  03/21/24  MOM\r\n9055550111  03/21/24  PAL\r\n");
  ASSERT_EQ(kill(vexord, SIGHUP), 0);
  ASSERT_TRUE(run_.WaitForLog("SIGHUP: Settings and lists reloaded.", 10000)) << run_.Log();

  EXPECT_EQ(run_.Send({"DATE = 0321", "TIME = 1405", "NMBR = 9055550111", "NAME = PIZZA"}), 0);
  ASSERT_TRUE(run_.WaitForLog("Friend:  PAL", 10000)) << run_.Log();
  EXPECT_EQ(run_.Send({"DATE = 0321", "TIME = 1406", "NMBR = P", "NAME = WITHHELD"}), 0);
  ASSERT_TRUE(run_.WaitForLog("Blocked Private Caller", 10000)) << run_.Log();

  EXPECT_EQ(run_.Stop(vexord), 0);
  EXPECT_EQ(run_.CountInLog("Program close message received."), 1) << run_.Log();
  EXPECT_NE(ReadFileBytes(run_.DataFile("vexor.ini")).find("\r\nblockprivate=1\r\n"),
            std::string::npos);
}

TEST_F(DaemonTest, OneProgramPerUserWhicheverCameFirst) {
  run_.Settings(0);
  pid_t first = run_.StartProgram("vexord");
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000));
  std::vector<std::string> seconds = {"vexord"};
  if (HasFile(std::string(VEXOR_BINARY_DIR) + "/vexor")) seconds.push_back("vexor");
  for (const std::string& name : seconds) {
    pid_t second = run_.StartProgram(name);
    EXPECT_EQ(run_.WaitExit(second, 20000), 0) << name;
  }
  std::vector<std::string> boxes = Boxes();
  EXPECT_EQ(boxes, std::vector<std::string>(seconds.size(), "box: none Vexor: Vexor already running."));
  EXPECT_EQ(run_.CountInLog("Running Offline"), 1);
  EXPECT_EQ(run_.Stop(first), 0);
}

// The run-time folder follows XDG_RUNTIME_DIR, the data folder does not: a
// program of a session and one of cron, sudo -u or ssh (no XDG_RUNTIME_DIR,
// their run-time folder in the cache folder) still find one another there.
class OneDataFolderTest : public DaemonTest {
 protected:
  void InSession(bool session) {
    if (session) {
      run_.SetEnv("XDG_RUNTIME_DIR", run_.RuntimeFolder());
    } else {
      run_.UnsetEnv("XDG_RUNTIME_DIR");
      run_.SetEnv("XDG_CACHE_HOME", dir_.File("cache"));
    }
  }
};

TEST_F(OneDataFolderTest, ASecondProgramIsRefusedWhateverEitherRuntimeFolder) {
  run_.Settings(0);
  for (bool firstInSession : {true, false}) {
    SCOPED_TRACE(firstInSession ? "first in a session" : "first without one");
    InSession(firstInSession);
    pid_t first = run_.StartProgram("vexord");
    ASSERT_TRUE(WaitUntil([&] { return run_.CountInLog("] Running Offline\r\n") == 1; }, 20000))
        << run_.Log() << run_.Errors();
    InSession(!firstInSession);
    pid_t second = run_.StartProgram("vexord");
    EXPECT_EQ(run_.WaitExit(second, 20000), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"box: none Vexor: Vexor already running."});
    EXPECT_EQ(run_.CountInLog("] Running Offline\r\n"), 1) << run_.Log();
    EXPECT_EQ(run_.Stop(first), 0);
    // The next round starts from a clean slate.
    WriteFileBytes(run_.ErrorsPath(), "");
    WriteFileBytes(run_.DataFile("vexor_log.txt"), "");
  }
}

TEST_F(OneDataFolderTest, CtlAndSendWithoutTheSessionReachTheRunningProgram) {
  Lists();
  run_.Settings(0);
  pid_t vexord = run_.StartProgram("vexord");
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log();
  InSession(false);
  std::string output;
  EXPECT_EQ(run_.Ctl({"status"}, &output), 0) << output;
  EXPECT_EQ(output, "Running Offline, 0 calls this run, no modem\n");
  EXPECT_EQ(run_.Ctl({"block", "3035550123", "X"}, &output), 0) << output;
  EXPECT_EQ(output, "3035550123 inserted on database.\n");
  // The running program made the change: it blocks that number at once.
  EXPECT_EQ(run_.Send({"DATE = 0321", "TIME = 1405", "NMBR = 3035550123", "NAME = SOMEONE"}), 0)
      << ReadFileBytes(run_.SendOutputPath());
  EXPECT_TRUE(run_.WaitForLog("Blocked Number: X", 10000)) << run_.Log();
  EXPECT_EQ(run_.Ctl({"list", "numbers"}, &output), 0);
  EXPECT_EQ(output.find("3035550123  "), 0u) << output;
  EXPECT_EQ(run_.Stop(vexord), 0);
  // Its note went with it, and its next edit kept the number.
  EXPECT_FALSE(HasFile(run_.DataFile("vexor.where")));
  EXPECT_NE(ReadFileBytes(run_.DataFile("block_numbers.txt")).find("3035550123  "),
            std::string::npos);
}

// A note left by a program killed on the spot names a run-time folder where
// another program, of another data folder, may listen now: that one is
// never asked about this folder.
TEST_F(OneDataFolderTest, ANoteOfAKilledProgramLeadsNowhere) {
  run_.Settings(0);
  pid_t killed = run_.StartProgram("vexord");
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log();
  ASSERT_EQ(run_.Stop(killed, 9), 128 + 9);
  ASSERT_TRUE(HasFile(run_.DataFile("vexor.where")));
  ASSERT_EQ(mkdir(dir_.File("other").c_str(), 0700), 0);
  VexorRun other(dir_.File("other"));
  other.Settings(0);
  other.SetEnv("XDG_RUNTIME_DIR", run_.RuntimeFolder());
  pid_t stranger = other.StartProgram("vexord");
  ASSERT_TRUE(other.WaitForLog("Running Offline", 20000)) << other.Log();

  InSession(false);
  std::string output;
  EXPECT_EQ(run_.Ctl({"block", "3035550123", "X"}, &output), 0) << output;
  EXPECT_EQ(output, "3035550123 inserted on database.\n");
  EXPECT_NE(ReadFileBytes(run_.DataFile("block_numbers.txt")).find("3035550123  "),
            std::string::npos);
  EXPECT_EQ(ReadFileBytes(other.DataFile("block_numbers.txt")), "");
  EXPECT_EQ(other.CountInLog("vexor-ctl"), 0) << other.Log();
  EXPECT_EQ(other.Stop(stranger), 0);
}

// An offline vexor-ctl edit holds the locks for a moment: a program started
// meanwhile waits for it and runs, from the same environment as the edit's
// or from another one. An edit that holds them for good is no running
// program either: the start fails, and vexord says so by its exit status.
class StartDuringAnEditTest : public OneDataFolderTest,
                              public ::testing::WithParamInterface<bool> {
 protected:
  // Holds the locks as vexor-ctl's edit does, in the edit's environment:
  // the program's own, or one without its session.
  void HoldEdit() {
    const char* kept = std::getenv("XDG_RUNTIME_DIR");
    if (kept) saved_ = kept;
    std::string editRuntime = dir_.File("edit-run");
    mkdir(editRuntime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", GetParam() ? run_.RuntimeFolder().c_str() : editRuntime.c_str(), 1);
    ASSERT_EQ(EditLocksTake(run_.DataFolder().c_str()), INSTANCE_LOCK_TAKEN);
  }
  void TearDown() override {
    EditLocksRelease();
    if (saved_.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    }
  }
  std::string saved_;
};

TEST_P(StartDuringAnEditTest, TheProgramWaitsForItAndRuns) {
  run_.Settings(0);
  HoldEdit();
  pid_t vexord = run_.StartProgram("vexord");
  // Still waiting a while later, not ended as "already running".
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  siginfo_t ended{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(vexord), &ended, WEXITED | WNOHANG | WNOWAIT), 0);
  EXPECT_EQ(ended.si_pid, 0) << run_.Errors();
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();
  EditLocksRelease();
  EXPECT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log() << run_.Errors();
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();
  EXPECT_EQ(run_.Stop(vexord), 0);
}

TEST_P(StartDuringAnEditTest, AnEditThatNeverEndsFailsTheStart) {
  run_.Settings(0);
  HoldEdit();
  pid_t vexord = run_.StartProgram("vexord");
  EXPECT_EQ(run_.WaitExit(vexord, 20000), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"box: none Vexor: CreateMutex failed, rc = 11"});
  EXPECT_EQ(run_.CountInLog("Running Offline"), 0);
}

INSTANTIATE_TEST_SUITE_P(Edits, StartDuringAnEditTest, ::testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "SameEnvironment"
                                                         : "AnotherEnvironment");
                         });

TEST_F(DaemonTest, ABoxIsALogLineAndALineOnStandardErrorAnsweredOk) {
  // COM1 names no device: the modem is not found, and the run goes on
  // waiting for it.
  run_.Settings(1);
  pid_t vexord = run_.StartProgram("vexord");
  ASSERT_TRUE(run_.WaitForLog("Running Online", 20000)) << run_.Log() << run_.Errors();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"box: error Vexor: No modem detected."});
  EXPECT_NE(run_.LogIndex("No modem detected."), -1) << run_.Log();
  EXPECT_LT(run_.LogIndex("No modem detected."), run_.LogIndex("Running Online"));
  EXPECT_EQ(run_.Stop(vexord), 0);
}

// A raw connection to the control socket of the run, or -1.
int ConnectControl(const std::string& runtimeFolder) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s/vexor-ctl.sock",
                runtimeFolder.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// What the peer sent until it ended the connection (at most timeoutMs), and
// whether it did (closed, or reset for bytes it left unread).
std::string ReadToClose(int fd, int timeoutMs, bool* closed) {
  std::string got;
  *closed = false;
  long long deadline = SteadyNowMs() + timeoutMs;
  while (SteadyNowMs() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(deadline - SteadyNowMs())) <= 0) break;
    char chunk[256];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) {
      *closed = true;
      break;
    }
    got.append(chunk, static_cast<size_t>(n));
  }
  return got;
}

TEST_F(DaemonTest, TheControlSocketIsBounded) {
  run_.Settings(0);
  pid_t vexord = run_.StartProgram("vexord");
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000));
  // A request longer than a request may be is refused as wrong use.
  int longFd = ConnectControl(run_.RuntimeFolder());
  ASSERT_GE(longFd, 0);
  std::string bytes(600, 'x');
  ASSERT_EQ(write(longFd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  bool closed = false;
  EXPECT_EQ(ReadToClose(longFd, 5000, &closed), "2 Request too long.\n");
  EXPECT_TRUE(closed);
  close(longFd);
  // A peer that says nothing is closed after five seconds of silence.
  int silentFd = ConnectControl(run_.RuntimeFolder());
  ASSERT_GE(silentFd, 0);
  long long start = SteadyNowMs();
  EXPECT_EQ(ReadToClose(silentFd, 10000, &closed), "");
  EXPECT_TRUE(closed);
  EXPECT_GE(SteadyNowMs() - start, 4000);
  close(silentFd);
  // The program went on serving.
  std::string output;
  EXPECT_EQ(run_.Ctl({"status"}, &output), 0) << output;
  EXPECT_EQ(run_.Stop(vexord), 0);
}

TEST_F(DaemonTest, NothingAtTheControlSocketsPathIsFollowedOrReplaced) {
  // Only a socket is ever replaced: a link planted there stays, its target
  // untouched, and the program runs on without the control socket.
  std::string target = dir_.File("target.txt");
  WriteFileBytes(target, "keep");
  ASSERT_EQ(symlink(target.c_str(), (run_.RuntimeFolder() + "/vexor-ctl.sock").c_str()), 0);
  run_.Settings(0);
  pid_t vexord = run_.StartProgram("vexord");
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000));
  EXPECT_TRUE(run_.WaitForLog("ControlListen: cannot listen at " + run_.RuntimeFolder() +
                                  "/vexor-ctl.sock, return code 17",
                              1000))
      << run_.Log();
  EXPECT_EQ(ReadFileBytes(target), "keep");
  // The feed socket is there all the same.
  EXPECT_EQ(run_.Send({"NMBR = 6135550100"}), 0);
  EXPECT_TRUE(run_.WaitForLog("NMBR = 6135550100", 5000));
  EXPECT_EQ(run_.Stop(vexord), 0);
  struct stat st;
  EXPECT_EQ(lstat((run_.RuntimeFolder() + "/vexor-ctl.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
