// The whole program, started as a person starts it: against the modem
// simulator over a pseudo-terminal, and offline fed by vexor-send. Each case
// has a data folder, a runtime folder and a simulator of its own, so the
// cases run side by side. Boxes are answered on standard error
// (VEXOR_BOXES=print); the window is drawn offscreen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/modemsim_fixture.h"
#include "support/temp_dir.h"

namespace {

const std::string kBin = VEXOR_BINARY_DIR;

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs a program with the test's environment; standard error to a file.
pid_t Spawn(const std::vector<std::string>& args, const std::string& errPath) {
  pid_t pid = fork();
  if (pid == 0) {
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (err >= 0) {
      dup2(err, 2);
      dup2(err, 1);
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The exit status, or -1 when it did not end within timeoutMs (then killed).
int WaitExit(pid_t pid, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  int status = 0;
  while (NowMs() < deadline) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = dir_.File("run");
    mkdir(runtime_.c_str(), 0700);
    mkdir(DataFolder().c_str(), 0700);
    setenv("APPDATA", dir_.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("VEXOR_BOXES", "print", 1);
    MapComPorts({});
  }
  void TearDown() override {
    for (pid_t pid : running_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  std::string DataFolder() const { return dir_.File("Vexor"); }
  std::string DataFile(const std::string& name) const { return DataFolder() + "/" + name; }
  void WriteData(const std::string& name, const std::string& bytes) {
    WriteFileBytes(DataFile(name), bytes);
  }
  void Settings(int com) {
    WriteData("vexor.ini", "[common]\r\ncom=" + std::to_string(com) + "\r\n");
  }
  void Lists() {
    WriteData("block_numbers.txt", "6135550199  03/21/24  SPAM CALLER\r\n");
    WriteData("friend_numbers.txt", "4165550100  03/21/24  MOM\r\n");
  }

  pid_t Start(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {kBin + "/vexor"};
    for (const auto& a : extra) args.push_back(a);
    pid_t pid = Spawn(args, dir_.File("stderr.txt"));
    running_.push_back(pid);
    return pid;
  }
  int Stop(pid_t pid, int signal = SIGTERM) {
    kill(pid, signal);
    int code = WaitExit(pid, 15000);
    running_.erase(std::remove(running_.begin(), running_.end(), pid), running_.end());
    return code;
  }
  int Send(const std::vector<std::string>& lines) {
    std::vector<std::string> args = {kBin + "/vexor-send"};
    for (const auto& l : lines) args.push_back(l);
    return WaitExit(Spawn(args, dir_.File("send.txt")), 30000);
  }

  std::string Log() const { return ReadFileBytes(DataFile("vexor_log.txt")); }
  std::string Errors() const { return ReadFileBytes(dir_.File("stderr.txt")); }
  bool WaitForLog(const std::string& text, int timeoutMs) const {
    long long deadline = NowMs() + timeoutMs;
    while (NowMs() < deadline) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The program log's message texts, in order.
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    std::string bytes = Log();
    size_t start = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find("\r\n", start);
      if (end == std::string::npos) break;
      texts.push_back(bytes.substr(start + 20, end - start - 20));
      start = end + 2;
    }
    return texts;
  }
  long long LogIndex(const std::string& text) const {
    auto texts = LogTexts();
    for (size_t i = 0; i < texts.size(); i++)
      if (texts[i] == text) return static_cast<long long>(i);
    return -1;
  }

  TempDir dir_;
  std::string runtime_;
  std::vector<pid_t> running_;
};

TEST_F(ProgramTest, OnlineStartUpLinesAndABlockedCallHungUpTenTicksLater) {
  ModemSim sim(dir_.path());
  ASSERT_TRUE(sim.Running());
  MapComPorts({{1, sim.Device()}});
  Settings(1);
  Lists();
  pid_t vexor = Start();
  ASSERT_TRUE(WaitForLog("Running Online", 20000)) << Log() << Errors();

  // Start-up lines in their order, then the identification request.
  long long detected = LogIndex("Modem detected on COM1");
  ASSERT_GE(detected, 0);
  EXPECT_EQ(LogIndex("Database loaded, 1 blocked numbers"), detected + 1);
  EXPECT_EQ(LogIndex("Blocked names database not loaded"), detected + 2);
  EXPECT_EQ(LogIndex("Database loaded, 1 friends"), detected + 3);
  EXPECT_EQ(LogIndex("Running Online"), detected + 4);
  EXPECT_TRUE(sim.WaitFor("host", "ATI0", 5000));

  EXPECT_EQ(sim.Command("ring 6135550199 SPAM CALLER").rfind("ok", 0), 0u);
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 15000)) << Log();
  ASSERT_TRUE(sim.WaitFor("host", "ATH0", 20000, 2)) << Log();  // the first ATH0 was init
  long long answered = sim.Last("host", "ATH1").ms;
  long long hungUp = sim.Last("host", "ATH0").ms;
  EXPECT_GE(hungUp - answered, 8500);
  EXPECT_LE(hungUp - answered, 14000);
  EXPECT_GE(LogIndex("Blocked Number: SPAM CALLER"), 0);
  EXPECT_LT(LogIndex("Answering phone..."), LogIndex("Hanging up."));

  EXPECT_EQ(Stop(vexor), 0);
  std::string calls = ReadFileBytes(DataFile("call_log.txt"));
  EXPECT_NE(calls.find("6135550199"), std::string::npos);
  EXPECT_NE(calls.find("SPAM CALLER"), std::string::npos);
}

TEST_F(ProgramTest, FriendAndAllowedCallsRingThrough) {
  ModemSim sim(dir_.path());
  MapComPorts({{1, sim.Device()}});
  Settings(1);
  Lists();
  pid_t vexor = Start();
  ASSERT_TRUE(WaitForLog("Running Online", 20000)) << Log() << Errors();

  sim.Command("ring 4165550100 MOM");
  ASSERT_TRUE(WaitForLog("] Friend: ", 15000)) << Log();
  sim.Command("stop");
  sim.Command("ring 9055550111 PIZZA PLACE");
  ASSERT_TRUE(WaitForLog("NAME = PIZZA PLACE", 15000)) << Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(sim.Count("host", "ATH1"), 0);
  EXPECT_EQ(LogIndex("Answering phone..."), -1);

  EXPECT_EQ(Stop(vexor), 0);
  std::string calls = ReadFileBytes(DataFile("call_log.txt"));
  EXPECT_NE(calls.find("4165550100"), std::string::npos);
  EXPECT_NE(calls.find("9055550111"), std::string::npos);
}

TEST_F(ProgramTest, OfflineFedBySendScreensAndLogsCalls) {
  Lists();  // no settings file: com 0, offline
  pid_t vexor = Start();
  ASSERT_TRUE(WaitForLog("Running Offline", 20000)) << Log() << Errors();
  EXPECT_EQ(LogIndex("Modem detected on COM0"), -1);

  EXPECT_EQ(Send({"DATE = 0321", "TIME = 1405", "NMBR = 6135550199", "NAME = SPAM CALLER"}), 0);
  ASSERT_TRUE(WaitForLog("Answering phone...", 10000)) << Log();
  long long answered = NowMs();
  ASSERT_TRUE(WaitForLog("Hanging up.", 20000)) << Log();
  EXPECT_GE(NowMs() - answered, 8000);

  EXPECT_EQ(Send({"DATE = 0321", "TIME = 1410", "NMBR = 4165550100", "NAME = MOM"}), 0);
  ASSERT_TRUE(WaitForLog("] Friend: ", 10000)) << Log();

  EXPECT_EQ(Stop(vexor), 0);
  std::string calls = ReadFileBytes(DataFile("call_log.txt"));
  EXPECT_NE(calls.find("6135550199                03/21/"), std::string::npos) << calls;
  EXPECT_NE(calls.find("4165550100"), std::string::npos);
}

TEST_F(ProgramTest, SecondStartSaysAlreadyRunningAndLeavesTheFirst) {
  pid_t first = Start();
  ASSERT_TRUE(WaitForLog("Running Offline", 20000)) << Log() << Errors();
  pid_t second = Start();
  EXPECT_EQ(WaitExit(second, 10000), 0);
  running_.erase(std::remove(running_.begin(), running_.end(), second), running_.end());
  EXPECT_NE(Errors().find("box: none Vexor: Vexor already running.\n"), std::string::npos)
      << Errors();
  EXPECT_EQ(Send({"RING"}), 0);  // the first still runs and takes lines
  ASSERT_TRUE(WaitForLog("] RING\r\n", 5000));
  EXPECT_EQ(Stop(first), 0);
}

class ProgramSignalTest : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramSignalTest, ClosesLikeTheCloseBoxAndSavesEverything) {
  pid_t vexor = Start();
  ASSERT_TRUE(WaitForLog("Running Offline", 20000)) << Log() << Errors();
  EXPECT_FALSE(FileExists(DataFile("vexor.ini")));
  EXPECT_EQ(Send({"DATE = 0321", "TIME = 1405", "NMBR = 9055550111", "NAME = A"}), 0);
  ASSERT_TRUE(WaitForLog("NAME = A", 10000));
  EXPECT_EQ(Stop(vexor, GetParam()), 0);
  EXPECT_GE(LogIndex("Program close message received."), 0);
  EXPECT_EQ(LogIndex("Program end message received."), -1);
  // A window that ran and closed is no failed window.
  EXPECT_EQ(Log().find("Program ending"), std::string::npos);
  std::string settings = ReadFileBytes(DataFile("vexor.ini"));
  EXPECT_NE(settings.find("windowx="), std::string::npos) << settings;
  EXPECT_NE(settings.find("initcmd5="), std::string::npos);
  EXPECT_NE(ReadFileBytes(DataFile("call_log.txt")).find("9055550111"), std::string::npos);
  EXPECT_TRUE(FileExists(DataFile("block_numbers.txt")));
  // The feed socket goes with the program.
  EXPECT_FALSE(FileExists(runtime_ + "/vexor.sock"));
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST_F(ProgramTest, EndingWhileACallIsHeldOffHookHangsUpFirst) {
  ModemSim sim(dir_.path());
  MapComPorts({{1, sim.Device()}});
  Settings(1);
  Lists();
  pid_t vexor = Start();
  ASSERT_TRUE(WaitForLog("Running Online", 20000)) << Log() << Errors();
  sim.Command("ring 6135550199 SPAM CALLER");
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 15000));
  int hangUpsBefore = sim.Count("host", "ATH0");
  EXPECT_EQ(Stop(vexor), 0);
  EXPECT_EQ(sim.Count("host", "ATH0"), hangUpsBefore + 1);
  EXPECT_LT(sim.Last("host", "ATH1").ms, sim.Last("host", "ATH0").ms);
  EXPECT_GE(LogIndex("Hanging up."), LogIndex("Program close message received."));
}

TEST_F(ProgramTest, OfflineSwitchOpensNoPort) {
  ModemSim sim(dir_.path());
  MapComPorts({{1, sim.Device()}});
  Settings(1);
  pid_t vexor = Start({"/offline"});
  ASSERT_TRUE(WaitForLog("Running Offline", 20000)) << Log() << Errors();
  EXPECT_EQ(sim.Count("host"), 0);
  EXPECT_EQ(LogIndex("Modem detected on COM1"), -1);
  EXPECT_EQ(Stop(vexor), 0);
  EXPECT_EQ(Log().find("Modem_Close"), std::string::npos);
}

TEST_F(ProgramTest, NoModemDetectedRunsOffline) {
  MapComPorts({{3, dir_.File("no-such-device")}});
  Settings(3);
  pid_t vexor = Start();
  ASSERT_TRUE(WaitForLog("Running Offline", 30000)) << Log() << Errors();
  EXPECT_NE(Errors().find("box: error Vexor: No modem detected.\n"), std::string::npos)
      << Errors();
  EXPECT_EQ(Stop(vexor), 0);
}

TEST_F(ProgramTest, ModemThatRejectsItsInitEndsTheStart) {
  ModemSim sim(dir_.path());
  MapComPorts({{1, sim.Device()}});
  sim.Command("reject AT#CID=1");
  Settings(1);
  pid_t vexor = Start();
  EXPECT_EQ(WaitExit(vexor, 60000), 0);
  running_.clear();
  EXPECT_NE(Errors().find("box: error Vexor: Modem_Open failed, system error. See log file.\n"),
            std::string::npos)
      << Errors();
  EXPECT_GE(LogIndex("Modem_Open failed, system error. See log file."), 0);
  EXPECT_EQ(LogIndex("Running Online"), -1);
  EXPECT_EQ(LogIndex("Running Offline"), -1);
  // This way out saves nothing.
  EXPECT_EQ(ReadFileBytes(DataFile("vexor.ini")), "[common]\r\ncom=1\r\n");
}

TEST_F(ProgramTest, SendWithoutAProgramSaysSo) {
  EXPECT_EQ(Send({"RING"}), 1);
  EXPECT_NE(ReadFileBytes(dir_.File("send.txt")).find("Vexor is not running"), std::string::npos);
  EXPECT_EQ(Send({}), 2);
}

}  // namespace
