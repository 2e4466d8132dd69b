// The whole program, started as a person starts it: against the modem
// simulator over a pseudo-terminal, and offline fed by vexor-send. Each case
// has a data folder, a runtime folder and a simulator of its own, so the
// cases run side by side. Boxes are answered on standard error
// (VEXOR_BOXES=print); the window is drawn offscreen.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/program_test.h"

namespace {

TEST_F(ProgramTest, OnlineStartUpLinesAndABlockedCallHungUpTenTicksLater) {
  ModemSim sim(dir_.path());
  ASSERT_TRUE(sim.Running());
  run_.MapPorts({{1, sim.Device()}});
  run_.Settings(1);
  Lists();
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Online", 20000)) << run_.Log() << run_.Errors();

  // Start-up lines in their order, then the identification request.
  long long detected = run_.LogIndex("Modem detected on COM1");
  ASSERT_GE(detected, 0);
  EXPECT_EQ(run_.LogIndex("Database loaded, 1 blocked numbers"), detected + 1);
  EXPECT_EQ(run_.LogIndex("Blocked names database not loaded"), detected + 2);
  EXPECT_EQ(run_.LogIndex("Database loaded, 1 friends"), detected + 3);
  EXPECT_EQ(run_.LogIndex("Running Online"), detected + 4);
  EXPECT_TRUE(sim.WaitFor("host", "ATI0", 5000));

  EXPECT_EQ(sim.Command("ring 6135550199 SPAM CALLER").rfind("ok", 0), 0u);
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 15000)) << run_.Log();
  ASSERT_TRUE(sim.WaitFor("host", "ATH0", 20000, 2)) << run_.Log();  // the first ATH0 was init
  long long answered = sim.Last("host", "ATH1").ms;
  long long hungUp = sim.Last("host", "ATH0").ms;
  EXPECT_GE(hungUp - answered, 8500);
  EXPECT_LE(hungUp - answered, 14000);
  EXPECT_GE(run_.LogIndex("Blocked Number: SPAM CALLER"), 0);
  EXPECT_LT(run_.LogIndex("Answering phone..."), run_.LogIndex("Hanging up."));

  EXPECT_EQ(run_.Stop(vexor), 0);
  std::string calls = ReadFileBytes(run_.DataFile("call_log.txt"));
  EXPECT_NE(calls.find("6135550199"), std::string::npos);
  EXPECT_NE(calls.find("SPAM CALLER"), std::string::npos);
}

TEST_F(ProgramTest, FriendAndAllowedCallsRingThrough) {
  ModemSim sim(dir_.path());
  run_.MapPorts({{1, sim.Device()}});
  run_.Settings(1);
  Lists();
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Online", 20000)) << run_.Log() << run_.Errors();

  sim.Command("ring 4165550100 MOM");
  ASSERT_TRUE(run_.WaitForLog("] Friend: ", 15000)) << run_.Log();
  sim.Command("stop");
  sim.Command("ring 9055550111 PIZZA PLACE");
  ASSERT_TRUE(run_.WaitForLog("NAME = PIZZA PLACE", 15000)) << run_.Log();
  ASSERT_TRUE(MarkThrough(sim, "-- end --"));
  ASSERT_TRUE(sim.Barrier());
  EXPECT_EQ(sim.Count("host", "ATH1"), 0);
  EXPECT_EQ(run_.LogIndex("Answering phone..."), -1);

  EXPECT_EQ(run_.Stop(vexor), 0);
  std::string calls = ReadFileBytes(run_.DataFile("call_log.txt"));
  EXPECT_NE(calls.find("4165550100"), std::string::npos);
  EXPECT_NE(calls.find("9055550111"), std::string::npos);
}

TEST_F(ProgramTest, OfflineFedBySendScreensAndLogsCalls) {
  Lists();  // no settings file: com 0, offline
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log() << run_.Errors();
  EXPECT_EQ(run_.LogIndex("Modem detected on COM0"), -1);

  EXPECT_EQ(run_.Send({"DATE = 0321", "TIME = 1405", "NMBR = 6135550199", "NAME = SPAM CALLER"}), 0);
  ASSERT_TRUE(run_.WaitForLog("Answering phone...", 10000)) << run_.Log();
  long long answered = SteadyNowMs();
  ASSERT_TRUE(run_.WaitForLog("Hanging up.", 20000)) << run_.Log();
  EXPECT_GE(SteadyNowMs() - answered, 8000);

  EXPECT_EQ(run_.Send({"DATE = 0321", "TIME = 1410", "NMBR = 4165550100", "NAME = MOM"}), 0);
  ASSERT_TRUE(run_.WaitForLog("] Friend: ", 10000)) << run_.Log();

  EXPECT_EQ(run_.Stop(vexor), 0);
  std::string calls = ReadFileBytes(run_.DataFile("call_log.txt"));
  EXPECT_NE(calls.find("6135550199                03/21/"), std::string::npos) << calls;
  EXPECT_NE(calls.find("4165550100"), std::string::npos);
}

TEST_F(ProgramTest, SecondStartSaysAlreadyRunningAndLeavesTheFirst) {
  pid_t first = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log() << run_.Errors();
  pid_t second = run_.Start();
  EXPECT_EQ(run_.WaitExit(second, 10000), 0);
  EXPECT_NE(run_.Errors().find("box: none Vexor: Vexor already running.\n"), std::string::npos)
      << run_.Errors();
  EXPECT_EQ(run_.Send({"RING"}), 0);  // the first still runs and takes lines
  ASSERT_TRUE(run_.WaitForLog("] RING\r\n", 5000));
  EXPECT_EQ(run_.Stop(first), 0);
}

class ProgramSignalTest : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramSignalTest, ClosesLikeTheCloseBoxAndSavesEverything) {
  if (GetParam() == SIGHUP && VexorRun::Program().find("vexord") != std::string::npos) {
    GTEST_SKIP() << "vexord takes SIGHUP as a reload (tests/daemon)";
  }
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log() << run_.Errors();
  EXPECT_FALSE(FileExists(run_.DataFile("vexor.ini")));
  EXPECT_EQ(run_.Send({"DATE = 0321", "TIME = 1405", "NMBR = 9055550111", "NAME = A"}), 0);
  ASSERT_TRUE(run_.WaitForLog("NAME = A", 10000));
  EXPECT_EQ(run_.Stop(vexor, GetParam()), 0);
  EXPECT_GE(run_.LogIndex("Program close message received."), 0);
  EXPECT_EQ(run_.LogIndex("Program end message received."), -1);
  // A window that ran and closed is no failed window.
  EXPECT_EQ(run_.Log().find("Program ending"), std::string::npos);
  std::string settings = ReadFileBytes(run_.DataFile("vexor.ini"));
  EXPECT_NE(settings.find("windowx="), std::string::npos) << settings;
  EXPECT_NE(settings.find("initcmd5="), std::string::npos);
  EXPECT_NE(ReadFileBytes(run_.DataFile("call_log.txt")).find("9055550111"), std::string::npos);
  EXPECT_TRUE(FileExists(run_.DataFile("block_numbers.txt")));
  // The feed socket goes with the program.
  EXPECT_FALSE(FileExists(run_.RuntimeFolder() + "/vexor.sock"));
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

// The settings file edited by hand while the program runs keeps the edit
// through the exit; what the run changed itself (the window's place, for
// the window) is merged in.
TEST_F(ProgramTest, AHandEditOfTheSettingsSurvivesTheExit) {
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log() << run_.Errors();
  EXPECT_EQ(run_.Stop(vexor), 0);
  std::string first = ReadFileBytes(run_.DataFile("vexor.ini"));
  ASSERT_NE(first.find("\r\nhang800=0\r\n"), std::string::npos) << first;

  vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLogCount("Running Offline", 2, 20000)) << run_.Log() << run_.Errors();
  std::string edited = first;
  edited.replace(edited.find("hang800=0"), 9, "hang800=1");
  run_.WriteData("vexor.ini", edited + "; mine\r\n");
  EXPECT_EQ(run_.Stop(vexor), 0);
  std::string written = ReadFileBytes(run_.DataFile("vexor.ini"));
  std::string expected = FreshSettingsText(written, "0") + "; mine\r\n";
  expected.replace(expected.find("hang800=0"), 9, "hang800=1");
  EXPECT_EQ(written, expected);
}

TEST_F(ProgramTest, EndingWhileACallIsHeldOffHookHangsUpFirst) {
  ModemSim sim(dir_.path());
  run_.MapPorts({{1, sim.Device()}});
  run_.Settings(1);
  Lists();
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Online", 20000)) << run_.Log() << run_.Errors();
  sim.Command("set date 0321");
  sim.Command("set time 1405");
  sim.Command("ring 6135550199 SPAM CALLER");
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 15000));
  int hangUpsBefore = sim.Count("host", "ATH0");
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(sim.Count("host", "ATH0"), hangUpsBefore + 1);
  EXPECT_LT(sim.Last("host", "ATH1").seq, sim.Last("host", "ATH0").seq);
  EXPECT_GE(run_.LogIndex("Hanging up."), run_.LogIndex("Program close message received."));
  // The line went back on hook before the port was closed, and the hold was
  // cut short: well within the ten ticks.
  EXPECT_LT(sim.Last("host", "ATH0").ms - sim.Last("host", "ATH1").ms, 8000);
  EXPECT_EQ(sim.Last("hook").text, "on");
  EXPECT_LT(run_.LogIndex("Hanging up."), run_.LogIndex("Modem_Close entered"));
  // The trace keeps the last 255 bytes: its sent bytes end with the call's.
  std::string sent = TraceStream(run_.LogTexts(), "Tx");
  std::string tail = "AT#CID=1x'0D'ATI0x'0D'ATH1x'0D'ATH0x'0D'";
  EXPECT_EQ(sent.substr(sent.size() > tail.size() ? sent.size() - tail.size() : 0), tail);

  // Everything else is saved as after any end: the call, the settings, the
  // lists, the log's own closing lines.
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")),
            CallLogFileLine("6135550199", "0321", "1405", "SPAM CALLER"));
  std::string settings = ReadFileBytes(run_.DataFile("vexor.ini"));
  EXPECT_EQ(settings, SettingsOverPortText(settings, "1"));
  EXPECT_EQ(ReadFileBytes(run_.DataFile("block_numbers.txt")),
            "6135550199  03/21/24  SPAM CALLER\r\n");
  EXPECT_TRUE(FileExists(run_.DataFile("block_names.txt")));
  EXPECT_LT(run_.LogIndex("Blocked Number: SPAM CALLER"), run_.LogIndex("Answering phone..."));
  EXPECT_EQ(run_.LogTexts().back(), "Modem_Close: processing complete");
}

TEST_F(ProgramTest, OfflineSwitchOpensNoPort) {
  ModemSim sim(dir_.path());
  run_.MapPorts({{1, sim.Device()}});
  run_.Settings(1);
  pid_t vexor = run_.Start({"/offline"});
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log() << run_.Errors();
  EXPECT_EQ(sim.Count("host"), 0);
  EXPECT_EQ(run_.LogIndex("Modem detected on COM1"), -1);
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(run_.Log().find("Modem_Close"), std::string::npos);
}

// A search has no port of its own to wait on: it ends offline. (A set port
// is waited on: test_modem_faults.cpp.)
TEST_F(ProgramTest, NoModemFoundBySearchRunsOffline) {
  run_.MapPorts({{3, dir_.File("no-such-device")}});
  run_.Settings(-1);
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 30000)) << run_.Log() << run_.Errors();
  EXPECT_NE(run_.Errors().find("box: error Vexor: No modem detected.\n"), std::string::npos)
      << run_.Errors();
  EXPECT_EQ(run_.LogIndex("Waiting for the modem on COM3."), -1);
  std::string status;
  EXPECT_EQ(run_.Ctl({"status"}, &status), 0);
  EXPECT_EQ(status.rfind("Running Offline, 0 calls this run, no modem", 0), 0u) << status;
  EXPECT_EQ(run_.Stop(vexor), 0);
}

TEST_F(ProgramTest, ModemThatRejectsItsInitEndsTheStart) {
  ModemSim sim(dir_.path());
  run_.MapPorts({{1, sim.Device()}});
  // A modem that knows none of the caller-ID commands: each spelling is
  // tried in turn before the start gives up.
  sim.Command("reject AT#CID=1 AT+VCID=1 AT%CCID=1");
  run_.Settings(1);
  pid_t vexor = run_.Start();
  EXPECT_EQ(run_.WaitExit(vexor, 60000), FailedStartStatus());
  EXPECT_NE(run_.Errors().find("box: error Vexor: Modem_Open failed, system error. See log file.\n"),
            std::string::npos)
      << run_.Errors();
  EXPECT_GE(run_.LogIndex("Modem_Open failed, system error. See log file."), 0);
  // The reason: the command and the modem's reply, then the open's result.
  long long reason = run_.LogIndex("ModemCmdRsp: AT%CCID=1 response not recognized, ERROR.");
  EXPECT_GE(reason, 0) << run_.Log();
  EXPECT_GT(reason, run_.LogIndex("ModemCmdRsp: AT+VCID=1 response not recognized, ERROR."));
  EXPECT_GT(run_.LogIndex("ModemCmdRsp: AT+VCID=1 response not recognized, ERROR."),
            run_.LogIndex("ModemCmdRsp: AT#CID=1 response not recognized, ERROR."));
  EXPECT_GT(run_.LogIndex("Modem_Open exit, return code 1"), reason);
  EXPECT_EQ(HostLines(sim), (std::vector<std::string>{"AT", "ATE0", "ATH0", "AT#CID=1",
                                                      "AT+VCID=1", "AT%CCID=1"}));
  EXPECT_EQ(run_.Log().find("Caller ID switched on"), std::string::npos);
  EXPECT_EQ(run_.LogIndex("Running Online"), -1);
  EXPECT_EQ(run_.LogIndex("Running Offline"), -1);
  // This way out saves nothing.
  EXPECT_EQ(ReadFileBytes(run_.DataFile("vexor.ini")), "[common]\r\ncom=1\r\n");
}

TEST_F(ProgramTest, SendWithoutAProgramSaysSo) {
  EXPECT_EQ(run_.Send({"RING"}), 1);
  EXPECT_NE(ReadFileBytes(run_.SendOutputPath()).find("Vexor is not running"), std::string::npos);
  EXPECT_EQ(run_.Send({}), 2);
}

}  // namespace
