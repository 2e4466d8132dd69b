// The whole program against a modem that fails: unplugged in the middle of
// a run and plugged in again, gone silent and back, or refusing an init
// command. A user must see what happened, calls fed through vexor-send must
// still be screened, a modem that comes back must screen the next call, and
// the end must still save everything with exit code 0.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/program_test.h"

namespace {

const std::string kLost = "Modem connection lost on COM1: reconnecting.";
const std::string kBack = "Modem reconnected on COM1.";

const std::vector<std::string> kBlockedCall = {"DATE = 0321", "TIME = 1405", "NMBR = 6135550199",
                                               "NAME = SPAM CALLER"};
const std::vector<std::string> kFriendCall = {"DATE = 0321", "TIME = 1410", "NMBR = 4165550100",
                                              "NAME = MOM"};
const char kBlockedList[] = "6135550199  03/21/24  SPAM CALLER\r\n";
const char kFriendList[] = "4165550100  03/21/24  MOM\r\n";

// What every end after a lost or silent modem must leave: exit code 0 given
// by the caller, the settings with every key, the lists as they were, the
// log closing the port last.
void ExpectSavedAfterModemTrouble(const VexorRun& run) {
  std::string settings = ReadFileBytes(run.DataFile("vexor.ini"));
  EXPECT_EQ(settings, SettingsOverPortText(settings, "1"));
  EXPECT_EQ(ReadFileBytes(run.DataFile("block_numbers.txt")), kBlockedList);
  EXPECT_EQ(ReadFileBytes(run.DataFile("friend_numbers.txt")), kFriendList);
  EXPECT_TRUE(FileExists(run.DataFile("block_names.txt")));
  std::vector<std::string> texts = run.LogTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "Modem_Close: processing complete");
  EXPECT_GE(run.LogIndex("Modem_Close entered"), run.LogIndex("Program close message received."));
}

TEST_F(ProgramTest, ModemUnpluggedAndPluggedInAgainScreensTheNextCall) {
  ModemSim sim(dir_.path(), dir_.File("modem"));
  Lists();
  pid_t vexor;
  ASSERT_TRUE(StartOnlineIdentified(sim, &vexor));

  EXPECT_EQ(sim.Command("vanish").rfind("ok", 0), 0u);
  ASSERT_TRUE(run_.WaitForLog(kLost, 10000)) << run_.Log();
  // The reason is in the file; the notice follows it, shown at the next tick.
  long long reason = run_.LogIndex("CommRxDataThread: ReadFile failed, return code 5");
  EXPECT_GE(reason, 0) << run_.Log();
  EXPECT_GT(run_.LogIndex(kLost), reason);
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();

  // Lines from other programs still come in and are screened. The answer
  // cannot reach a modem that is gone, so no hold begins.
  EXPECT_EQ(run_.Send(kBlockedCall), 0);
  ASSERT_TRUE(run_.WaitForLog("Answering phone...", 10000)) << run_.Log();
  EXPECT_GT(run_.LogIndex("Blocked Number: SPAM CALLER"), run_.LogIndex(kLost));
  EXPECT_EQ(run_.Send(kFriendCall), 0);
  // The friend's name comes from after the date word's single blank.
  ASSERT_TRUE(run_.WaitForLog("] Friend:  MOM\r\n", 10000)) << run_.Log();
  // Tries every 5 s find no device; the first failure is written, once.
  ASSERT_TRUE(run_.WaitForLog("ModemReconnect: COM1 not back after 1 tries: OpenSerialPort: "
                              "CreateFile failed for COM1, return code 2",
                              10000))
      << run_.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(6000));
  EXPECT_EQ(run_.CountInLog("ModemReconnect: "), 1) << run_.Log();
  EXPECT_EQ(run_.CountInLog(kLost), 1);

  // Plugged in again: a new device behind the same name.
  int initsBefore = sim.Count("host", "AT#CID=1");
  EXPECT_EQ(sim.Command("return").rfind("ok /dev/", 0), 0u);
  ASSERT_TRUE(run_.WaitForLog(kBack, 10000)) << run_.Log();
  EXPECT_EQ(sim.Count("host", "AT#CID=1"), initsBefore + 1);
  sim.Command("set date 0321");
  sim.Command("set time 1415");
  sim.Command("ring 6135550199 SPAM CALLER");
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 15000)) << run_.Log();
  ASSERT_TRUE(run_.WaitForLogCount("Answering phone...", 2, 5000));

  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(run_.CountInLog(kLost), 1);
  EXPECT_EQ(run_.CountInLog(kBack), 1);
  EXPECT_GT(run_.LogIndex(kBack), run_.LogIndex(kLost));
  // The end hangs up the hold on the modem that came back.
  EXPECT_GT(sim.Last("host", "ATH0").seq, sim.Last("host", "ATH1").seq);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")),
            CallLogFileLine("6135550199", "0321", "1405", "SPAM CALLER") +
                CallLogFileLine("4165550100", "0321", "1410", "MOM") +
                CallLogFileLine("6135550199", "0321", "1415", "SPAM CALLER"));
  ExpectSavedAfterModemTrouble(run_);
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();
}

TEST_F(ProgramTest, ModemUnpluggedDuringAHoldEndsTheHoldWithoutAHangUp) {
  ModemSim sim(dir_.path(), dir_.File("modem"));
  Lists();
  pid_t vexor;
  ASSERT_TRUE(StartOnline(sim, &vexor));
  sim.Command("set date 0321");
  sim.Command("set time 1405");
  sim.Command("ring 6135550199 SPAM CALLER");
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 15000)) << run_.Log();
  long long answered = sim.Last("host", "ATH1").ms;
  int hangupsBefore = sim.Count("host", "ATH0");
  EXPECT_EQ(sim.Command("vanish").rfind("ok", 0), 0u);
  ASSERT_TRUE(run_.WaitForLog(kLost, 10000)) << run_.Log();

  // The count goes on without the modem and ends the hold with nothing sent.
  ASSERT_TRUE(run_.WaitForLog("Hanging up.", 20000)) << run_.Log();
  EXPECT_GE(SteadyNowMs() - answered, 8500);
  EXPECT_LT(run_.LogIndex(kLost), run_.LogIndex("Hanging up."));

  // Back: the init commands put the line on hook; no other ATH0 follows.
  EXPECT_EQ(sim.Command("return").rfind("ok", 0), 0u);
  ASSERT_TRUE(run_.WaitForLog(kBack, 10000)) << run_.Log();
  ASSERT_TRUE(MarkThrough(sim, "-- reconnected --"));
  ASSERT_TRUE(sim.Barrier());
  EXPECT_EQ(sim.Count("host", "ATH0"), hangupsBefore + 1);
  EXPECT_LT(sim.Last("host", "ATH0").seq, sim.Last("host", "AT#CID=1").seq);
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(sim.Count("host", "ATH0"), hangupsBefore + 1) << "no hold left to end";
  EXPECT_EQ(run_.CountInLog("] Hanging up.\r\n"), 1);
  EXPECT_EQ(run_.CountInLog(kLost), 1);
  EXPECT_EQ(run_.CountInLog(kBack), 1);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")),
            CallLogFileLine("6135550199", "0321", "1405", "SPAM CALLER"));
  ExpectSavedAfterModemTrouble(run_);
}

// A modem that answers nothing: no RING reaches the list; the answer to a
// call fed by another program gets no reply, so the modem is taken for lost,
// closed and tried again until it answers.
TEST_F(ProgramTest, SilentModemIsReconnectedOnceItAnswersAgain) {
  ModemSim sim(dir_.path());
  Lists();
  pid_t vexor;
  ASSERT_TRUE(StartOnlineIdentified(sim, &vexor));

  EXPECT_EQ(sim.Command("silent on").rfind("ok", 0), 0u);
  sim.Command("set interval 1000");
  EXPECT_EQ(sim.Command("ring 6135550199 SPAM CALLER").rfind("ok", 0), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));
  sim.Command("stop");
  EXPECT_EQ(sim.Count("ring"), 0);
  EXPECT_EQ(run_.Log().find("RING"), std::string::npos) << run_.Log();

  EXPECT_EQ(run_.Send(kBlockedCall), 0);
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 10000)) << run_.Log();
  long long answered = sim.Last("host", "ATH1").ms;
  ASSERT_TRUE(run_.WaitForLog(kLost, 20000)) << run_.Log();
  EXPECT_GE(SteadyNowMs() - answered, 9000);
  // Each try asks "AT" of the open port and gets nothing.
  ASSERT_TRUE(sim.WaitFor("host", "AT", 15000, 2)) << run_.Log();
  ASSERT_TRUE(run_.WaitForLog("ModemReconnect: COM1 not back after 1 tries: ModemCmdRsp: "
                              "Timed out waiting for OK response",
                              15000))
      << run_.Log();
  EXPECT_EQ(run_.CountInLog(kBack), 0);

  EXPECT_EQ(sim.Command("silent off").rfind("ok", 0), 0u);
  ASSERT_TRUE(run_.WaitForLog(kBack, 15000)) << run_.Log();
  int answers = sim.Count("host", "ATH1");
  EXPECT_EQ(run_.Send(kBlockedCall), 0);
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 10000, answers + 1)) << run_.Log();
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(run_.CountInLog(kLost), 1);
  EXPECT_EQ(run_.CountInLog(kBack), 1);
  std::string call = CallLogFileLine("6135550199", "0321", "1405", "SPAM CALLER");
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")), call + call);
  ExpectSavedAfterModemTrouble(run_);
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();
}

// A modem that is not there when the program starts (a USB modem that
// enumerates late, a modem switched on after the box, a software modem whose
// service starts later): the box as ever, then the set port is looked at
// every 5 s, and once the modem answers it is set up as the start would have
// and screens from then on.
struct LateCase {
  const char* name;
  bool silent;  // there but answering nothing, instead of missing
};

void PrintTo(const LateCase& c, std::ostream* out) { *out << c.name; }

class LateModemTest : public ProgramTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateModemTest, IsWaitedForAndScreensOnceItAnswers) {
  const LateCase& c = GetParam();
  const std::string link = dir_.File("modem");
  std::unique_ptr<ModemSim> sim;
  if (c.silent) {
    sim = std::make_unique<ModemSim>(dir_.path(), link);
    ASSERT_EQ(sim->Command("silent on"), "ok");
  }
  Lists();
  run_.MapPorts({{1, link}});
  run_.Settings(1);
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Waiting for the modem on COM1.", 40000)) << run_.Log();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"box: error Vexor: No modem detected."});
  EXPECT_EQ(run_.LogIndex("Running Offline"), -1);
  EXPECT_EQ(run_.LogIndex("Modem detected on COM1"), -1);
  EXPECT_LT(run_.LogIndex("Running Online"), run_.LogIndex("Waiting for the modem on COM1."));
  std::string status;
  EXPECT_EQ(run_.Ctl({"status"}, &status), 0);
  EXPECT_EQ(status, "Running Online on COM1, 0 calls this run, waiting for the modem\n");

  if (c.silent) {
    ASSERT_EQ(sim->Command("silent off"), "ok");
  } else {
    sim = std::make_unique<ModemSim>(dir_.path(), link);
  }
  ASSERT_TRUE(run_.WaitForLog("Modem connected on COM1.", 15000)) << run_.Log();
  // What the start sends a modem it finds, in its order: the identification
  // request after the init commands, its answer shown as received lines.
  ASSERT_TRUE(sim->WaitFor("host", "ATI0", 5000)) << run_.Log();
  std::vector<std::string> wire = HostLines(*sim);
  ASSERT_GE(wire.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(wire.end() - 5, wire.end()),
            (std::vector<std::string>{"AT", "ATE0", "ATH0", "AT#CID=1", "ATI0"}));
  ASSERT_TRUE(run_.WaitForLog("] MODEMSIM caller-ID modem simulator\r\n", 5000)) << run_.Log();
  EXPECT_EQ(run_.Ctl({"status"}, &status), 0);
  EXPECT_EQ(status, "Running Online on COM1, 0 calls this run, modem ok\n");

  sim->Command("set date 0321");
  sim->Command("set time 1405");
  sim->Command("ring 6135550199 SPAM CALLER");
  ASSERT_TRUE(sim->WaitFor("host", "ATH1", 15000)) << run_.Log();
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(run_.CountInLog("Waiting for the modem on COM1."), 1);
  EXPECT_EQ(run_.CountInLog("Modem connected on COM1."), 1);
  EXPECT_EQ(run_.CountInLog("Modem reconnected on COM1."), 0);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")),
            CallLogFileLine("6135550199", "0321", "1405", "SPAM CALLER"));
  ExpectSavedAfterModemTrouble(run_);
}

INSTANTIATE_TEST_SUITE_P(Start, LateModemTest,
                         ::testing::Values(LateCase{"Missing", false}, LateCase{"Silent", true}),
                         [](const ::testing::TestParamInfo<LateCase>& info) {
                           return std::string(info.param.name);
                         });

// Another terminal, answering like a modem of another make: "OK" to every
// command, its own text to "ATI0". Keeps what it was sent.
class StrangerTerminal {
 public:
  StrangerTerminal() : thread_([this] { Answer(); }) {}
  ~StrangerTerminal() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  const PtyPair& Pty() const { return pty_; }
  // Stops answering; what it was sent.
  std::string Received() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  void Answer() {
    std::string line;
    while (!stop_) {
      struct pollfd p{pty_.Master(), POLLIN, 0};
      if (poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) continue;
      char bytes[256];
      ssize_t n = read(pty_.Master(), bytes, sizeof bytes);
      if (n <= 0) continue;
      for (ssize_t i = 0; i < n; i++) {
        received_ += bytes[i];
        if (bytes[i] != '\r') {
          line += bytes[i];
          continue;
        }
        pty_.Send(line == "ATI0" ? "\r\nOTHER MAKE 2400\r\n\r\nOK\r\n" : "\r\nOK\r\n");
        line.clear();
      }
    }
  }
  PtyPair pty_;
  std::atomic<bool> stop_{false};
  std::string received_;
  std::thread thread_;
};

// The modem's link pointed at another terminal after the modem vanished:
// one that answers "AT" but not "ATI0" as the modem did is not the modem. It
// is sent nothing past "ATI0", left in its own modes, and the modem is taken
// once it is back.
TEST_F(ProgramTest, AnotherTerminalBehindTheLinkIsNotTakenForTheModem) {
  const std::string link = dir_.File("modem");
  ModemSim sim(dir_.path(), link);
  Lists();
  pid_t vexor;
  ASSERT_TRUE(StartOnlineIdentified(sim, &vexor));

  EXPECT_EQ(sim.Command("vanish").rfind("ok", 0), 0u);
  ASSERT_TRUE(run_.WaitForLog(kLost, 10000)) << run_.Log();
  auto stranger = std::make_unique<StrangerTerminal>();
  ASSERT_TRUE(stranger->Pty().Ok());
  termios before{};
  ASSERT_EQ(tcgetattr(stranger->Pty().Hold(), &before), 0);
  ASSERT_EQ(symlink(stranger->Pty().Device().c_str(), link.c_str()), 0);

  const std::string notIt = "COM1 is not the modem that was lost.";
  ASSERT_TRUE(run_.WaitForLog(notIt, 15000)) << run_.Log();
  // Another try, and it is still not taken, nor told again.
  ASSERT_TRUE(run_.WaitForLog("ModemReconnect: COM1 not back after 1 tries: ", 5000)) << run_.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(6000));
  termios after{};
  ASSERT_EQ(tcgetattr(stranger->Pty().Hold(), &after), 0);
  EXPECT_TRUE(PtyPair::SameModes(before, after));
  std::string sent = stranger->Received();
  EXPECT_EQ(sent.find("ATE0"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("ATH"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("CID"), std::string::npos) << sent;
  EXPECT_NE(sent.find("AT\rATI0\rAT\rATI0\r"), std::string::npos) << sent << run_.Log();
  EXPECT_EQ(run_.CountInLog(notIt), 1);
  EXPECT_EQ(run_.CountInLog(kBack), 0);
  std::string status;
  EXPECT_EQ(run_.Ctl({"status"}, &status), 0);
  EXPECT_EQ(status, "Running Online on COM1, 0 calls this run, modem lost, reconnecting\n");

  ASSERT_EQ(unlink(link.c_str()), 0);
  stranger.reset();
  EXPECT_EQ(sim.Command("return").rfind("ok /dev/", 0), 0u);
  ASSERT_TRUE(run_.WaitForLog(kBack, 10000)) << run_.Log();
  sim.Command("set date 0321");
  sim.Command("set time 1405");
  sim.Command("ring 6135550199 SPAM CALLER");
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 15000)) << run_.Log();
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(run_.CountInLog(notIt), 1);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")),
            CallLogFileLine("6135550199", "0321", "1405", "SPAM CALLER"));
  ExpectSavedAfterModemTrouble(run_);
}

// A modem that refuses one of the init commands (or has none to be sent):
// the start ends with its box, the log names the command and the reply, and
// nothing after the refused command is sent.
struct InitCase {
  const char* name;
  const char* modemSection;  // lines of the settings' "modem" section
  const char* reject;        // simulator "reject" argument, or ""
  std::vector<std::string> wire;
  const char* reason;  // the log's reason, or "" when there is none of its own
};

void PrintTo(const InitCase& c, std::ostream* out) { *out << c.name; }

class RejectedInitTest : public ProgramTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(RejectedInitTest, EndsTheStartSayingWhy) {
  const InitCase& c = GetParam();
  ModemSim sim(dir_.path());
  if (c.reject[0] != '\0') {
    EXPECT_EQ(sim.Command(std::string("reject ") + c.reject).rfind("ok", 0), 0u);
  }
  run_.MapPorts({{1, sim.Device()}});
  std::string settings = std::string("[common]\r\ncom=1\r\n[modem]\r\n") + c.modemSection;
  run_.WriteData("vexor.ini", settings);
  pid_t vexor = run_.Start();
  EXPECT_EQ(run_.WaitExit(vexor, 60000), FailedStartStatus());

  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "box: error Vexor: Modem_Open failed, system error. See log file."});
  EXPECT_EQ(HostLines(sim), c.wire);
  // After the reason the port is closed and its traffic written, then the
  // start gives up.
  std::vector<std::string> texts = run_.LogTexts();
  long long detected = run_.LogIndex("TestSerialDevice: A modem has been detected.");
  ASSERT_GE(detected, 0) << run_.Log();
  std::vector<std::string> after(texts.begin() + detected + 1, texts.end());
  if (c.reason[0] != '\0') {
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), c.reason);
    after.erase(after.begin());
  }
  while (!after.empty() && after.front().rfind("TraceTableDump: ", 0) == 0) {
    after.erase(after.begin());
  }
  std::vector<std::string> expected = {"Modem_Open exit, return code 1",
                                       "Modem_Open failed, system error. See log file."};
  // vexord logs each box it cannot show as well: the box's text once more.
  const std::string program = VexorRun::Program();
  if (program.size() >= 7 && program.compare(program.size() - 7, 7, "/vexord") == 0) {
    expected.push_back("Modem_Open failed, system error. See log file.");
  }
  EXPECT_EQ(after, expected) << run_.Log();
  std::string sent;
  for (const std::string& command : c.wire) sent += command + "x'0D'";
  EXPECT_EQ(TraceStream(texts, "Tx"), sent);
  EXPECT_EQ(run_.Log().find("Modem_Close"), std::string::npos);
  // This way out opens no list and saves nothing.
  EXPECT_EQ(ReadFileBytes(run_.DataFile("vexor.ini")), settings);
  EXPECT_FALSE(FileExists(run_.DataFile("block_numbers.txt")));
  EXPECT_FALSE(FileExists(run_.DataFile("call_log.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Init, RejectedInitTest,
    ::testing::Values(
        // Echo is still on when the first command is refused.
        InitCase{"FirstCommandRefused", "", "ATE0", {"AT", "ATE0"},
                 "ModemCmdRsp: ATE0 response not recognized, ERROR."},
        InitCase{"SecondCommandRefusedKeepsTheThird", "", "ATH0", {"AT", "ATE0", "ATH0"},
                 "ModemCmdRsp: ATH0 response not recognized, ERROR."},
        // A command of the user's own that this modem does not know.
        InitCase{"UnknownFourthCommand", "initcmd4=AT+FOO\r\ninitcmd5=ATL1\r\n", "",
                 {"AT", "ATE0", "ATH0", "AT#CID=1", "AT+FOO"},
                 "ModemCmdRsp: AT+FOO response not recognized, ERROR."},
        InitCase{"NoInitCommandAtAll", "initcmd1=\r\ninitcmd2=\r\ninitcmd3=\r\n", "", {"AT"},
                 ""}),
    [](const ::testing::TestParamInfo<InitCase>& info) { return std::string(info.param.name); });

}  // namespace
