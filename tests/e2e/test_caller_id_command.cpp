// The whole program against modems that want another caller-ID command than
// the default AT#CID=1: one that refuses it with ERROR, and one that takes
// it with OK and reports caller ID only after AT+VCID=1 (as the software
// modem of an IAX gateway does). Either way blocked callers must end up
// answered, and the log must say which command did it.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/program_test.h"

namespace {

const std::string kNotice =
    "No caller ID received: the line may lack the caller-ID service, or the modem needs "
    "another caller-ID command.";
const std::string kSwitched = "Caller ID switched on with AT+VCID=1.";

// The IAX software modem: it takes AT#CID=1 and reports caller ID only after
// AT+VCID=1. Its calls ring three times a second apart.
void WantVcidWithShortCalls(ModemSim& sim) {
  EXPECT_EQ(sim.Command("set cidwith +VCID"), "ok");
  sim.Command("set interval 1000");
  sim.Command("set rings 3");
}

TEST_F(ProgramTest, ModemThatRefusesTheDefaultCallerIdCommandGetsTheOtherSpelling) {
  ModemSim sim(dir_.path());
  Lists();
  EXPECT_EQ(sim.Command("reject AT#CID=1"), "ok");
  pid_t vexor;
  ASSERT_TRUE(StartOnlineIdentified(sim, &vexor));
  EXPECT_EQ(HostLines(sim),
            (std::vector<std::string>{"AT", "ATE0", "ATH0", "AT#CID=1", "AT+VCID=1", "ATI0"}));
  EXPECT_EQ(run_.CountInLog(kSwitched), 1);
  EXPECT_LT(run_.LogIndex(kSwitched), run_.LogIndex("Modem_Open exit, return code 0"));
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();

  sim.Command("ring 6135550199 SPAM CALLER");
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 15000)) << run_.Log();
  EXPECT_GE(run_.LogIndex("Blocked Number: SPAM CALLER"), 0);
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(run_.Log().find(kNotice), std::string::npos);
}

TEST_F(ProgramTest, ModemThatIgnoresTheDefaultCallerIdCommandGetsTheOtherSpellingAfterACall) {
  ModemSim sim(dir_.path());
  Lists();
  WantVcidWithShortCalls(sim);
  pid_t vexor;
  ASSERT_TRUE(StartOnlineIdentified(sim, &vexor));
  EXPECT_EQ(sim.Command("status").rfind("ok hook=on echo=off cid=off", 0), 0u)
      << "AT#CID=1 was taken and did nothing";

  // The first call rings without caller ID and goes unanswered.
  sim.Command("ring 6135550199 SPAM CALLER");
  ASSERT_TRUE(run_.WaitForLog(kNotice, 10000)) << run_.Log();
  ASSERT_TRUE(sim.WaitFor("call", "unanswered after 3 rings", 10000));
  EXPECT_EQ(sim.Count("host", "ATH1"), 0);
  // Once the line is idle, the next spelling.
  ASSERT_TRUE(sim.WaitFor("host", "AT+VCID=1", 15000)) << run_.Log();
  EXPECT_GE(sim.Last("host", "AT+VCID=1").ms - sim.Last("ring").ms, 7000);
  EXPECT_EQ(run_.CountInLog(kSwitched), 0) << "not before a call shows it";

  sim.Command("ring 6135550199 SPAM CALLER");
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 15000)) << run_.Log();
  ASSERT_TRUE(run_.WaitForLog(kSwitched, 5000)) << run_.Log();
  EXPECT_LT(run_.LogIndex(kSwitched), run_.LogIndex("Blocked Number: SPAM CALLER"));
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(run_.CountInLog(kNotice), 1);
  EXPECT_EQ(run_.CountInLog(kSwitched), 1);
  EXPECT_EQ(sim.Count("host", "AT+VCID=1"), 1);
  EXPECT_EQ(sim.Count("host", "AT%CCID=1"), 0);
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();
}

// The spelling found is kept in the settings as soon as a call shows it
// works, so a program killed right after still has it, and the next start
// sends it in place of AT#CID=1: the first call after a restart of the
// modem is screened too.
TEST_F(ProgramTest, TheCallerIdCommandFoundIsUsedFromTheNextStartOn) {
  ModemSim sim(dir_.path());
  Lists();
  WantVcidWithShortCalls(sim);
  pid_t vexor;
  ASSERT_TRUE(StartOnlineIdentified(sim, &vexor));
  EXPECT_EQ(ReadFileBytes(run_.DataFile("vexor.ini")).find("cidcmd"), std::string::npos);

  sim.Command("ring 6135550199 SPAM CALLER");
  ASSERT_TRUE(sim.WaitFor("call", "unanswered after 3 rings", 15000)) << run_.Log();
  ASSERT_TRUE(sim.WaitFor("host", "AT+VCID=1", 15000)) << run_.Log();
  EXPECT_EQ(ReadFileBytes(run_.DataFile("vexor.ini")).find("cidcmd"), std::string::npos)
      << "not before a call shows it works";
  sim.Command("ring 6135550199 SPAM CALLER");
  ASSERT_TRUE(run_.WaitForLog(kSwitched, 15000)) << run_.Log();
  ASSERT_TRUE(WaitUntil(
      [&] {
        return ReadFileBytes(run_.DataFile("vexor.ini")).find("\r\ncidcmd=AT+VCID=1\r\n") !=
               std::string::npos;
      },
      5000))
      << ReadFileBytes(run_.DataFile("vexor.ini"));
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 15000)) << run_.Log();
  EXPECT_EQ(run_.Stop(vexor, SIGKILL), 128 + SIGKILL);

  // The modem restarts with caller ID off, as a software modem does.
  EXPECT_EQ(sim.Command("set cid off"), "ok");
  size_t before = HostLines(sim).size();
  vexor = run_.Start();  // with the settings the first run left
  ASSERT_TRUE(run_.WaitForLogCount("Running Online", 2, 20000)) << run_.Log() << run_.Errors();
  ASSERT_TRUE(sim.WaitFor("host", "ATI0", 10000, 2)) << run_.Log();
  std::vector<std::string> lines = HostLines(sim);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
            (std::vector<std::string>{"AT", "ATE0", "ATH0", "AT+VCID=1", "ATI0"}));
  sim.Command("ring 6135550199 SPAM CALLER");
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 15000, 2)) << run_.Log();
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(run_.CountInLog(kNotice), 1);
  EXPECT_EQ(run_.CountInLog(kSwitched), 1);
  EXPECT_EQ(sim.Count("host", "AT#CID=1"), 1);
  EXPECT_NE(ReadFileBytes(run_.DataFile("vexor.ini")).find("\r\ninitcmd3=AT#CID=1\r\n"),
            std::string::npos);
}

}  // namespace
