// vexord as a service manager runs it: what the window's list would show on
// standard output in the window's order, a box as a log line and a line on
// standard error, SIGTERM ending it as the close box ends the window (lists,
// settings and logs written), and one program per user whichever of vexor
// and vexord came first. The screening table itself runs against vexord as
// the vexord.* cases of the end-to-end programs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/e2e_screening.h"
#include "support/program_test.h"

namespace {

// The lines of text, without line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The list lines ("[HH:MM:SS] text") of output, without their stamps.
std::vector<std::string> ListTexts(const std::string& output) {
  std::vector<std::string> texts;
  for (const std::string& line : Lines(output)) {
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
  std::vector<std::string> all = Lines(run_.Errors());
  EXPECT_NE(std::find(all.begin(), all.end(), CallLogLine("6135550199", "0321", "1405", "JOHN DOE")),
            all.end())
      << run_.Errors();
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

TEST_F(DaemonTest, SigintAndSighupEndItTheSameWay) {
  for (int signal : {2, 1}) {
    run_.Settings(0);
    pid_t vexord = run_.StartProgram("vexord");
    ASSERT_TRUE(run_.WaitForLogCount("Running Offline", signal == 2 ? 1 : 2, 20000));
    EXPECT_EQ(run_.Stop(vexord, signal), 0) << signal;
  }
  EXPECT_EQ(run_.CountInLog("Program close message received."), 2) << run_.Log();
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

TEST_F(DaemonTest, ABoxIsALogLineAndALineOnStandardErrorAnsweredOk) {
  // COM1 names no device: the modem is not found, and the run goes on offline.
  run_.Settings(1);
  pid_t vexord = run_.StartProgram("vexord");
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log() << run_.Errors();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"box: error Vexor: No modem detected."});
  EXPECT_NE(run_.LogIndex("No modem detected."), -1) << run_.Log();
  EXPECT_LT(run_.LogIndex("No modem detected."), run_.LogIndex("Running Offline"));
  EXPECT_EQ(run_.Stop(vexord), 0);
}

}  // namespace
