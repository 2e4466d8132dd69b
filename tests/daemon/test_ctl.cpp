// vexor-ctl against each way the lists can be held: by a running vexord, by
// a running vexor (the window, when this build has it), and by nobody (the
// files under the lock). Every command and every refusal gives the same
// answer, exit code and file in each; changes from several vexor-ctl at once
// all arrive.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/e2e_screening.h"
#include "support/program_test.h"

namespace {

enum Holder { kNobody, kDaemon, kWindow };

const char* HolderName(Holder h) {
  return h == kNobody ? "Nobody" : h == kDaemon ? "Vexord" : "Vexor";
}

bool HasFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string Today() {
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  char text[16];
  strftime(text, sizeof text, "%m/%d/%y", &local);
  return text;
}

// One command, its exit code and the whole output (standard output and
// error) it gives.
struct Step {
  std::vector<std::string> args;
  int code;
  std::string output;
};

class CtlTest : public ProgramTest, public ::testing::WithParamInterface<Holder> {
 protected:
  void SetUp() override {
    Lists();
    run_.WriteData("block_names.txt", "CARD SERVICES\r\n");
    run_.WriteData("call_log.txt",
                   CallLogLine("9055550111", "0321", "1405", "PIZZA PLACE") + "\r\n" +
                       CallLogLine("8005550123", "0322", "0930", "ACME TRAVEL") + "\r\n");
    run_.Settings(0);
    if (GetParam() == kNobody) return;
    if (GetParam() == kWindow && !HasFile(std::string(VEXOR_BINARY_DIR) + "/vexor")) {
      GTEST_SKIP() << "no window in this build";
    }
    pid_ = run_.StartProgram(GetParam() == kDaemon ? "vexord" : "vexor");
    ASSERT_TRUE(run_.WaitForLog("Running Offline", 30000)) << run_.Log() << run_.Errors();
  }
  void TearDown() override {
    if (pid_ > 0) {
      EXPECT_EQ(run_.Stop(pid_), 0);
    }
  }

  void Play(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      std::string output;
      std::string shown;
      for (const std::string& a : step.args) shown += a + " ";
      EXPECT_EQ(run_.Ctl(step.args, &output), step.code) << shown << "\n" << output;
      EXPECT_EQ(output, step.output) << shown;
    }
  }

  std::string File(const std::string& name) const { return ReadFileBytes(run_.DataFile(name)); }

  pid_t pid_ = -1;
};

TEST_P(CtlTest, AddsAsTheWindowsActionsWithTheirTexts) {
  std::string today = Today();
  Play({
      {{"block", "6135550123", "CARPET CO"}, 0, "6135550123 inserted on database.\n"},
      {{"block", "6135550123", "OTHER"}, 1, "6135550123 is already in the database.\n"},
      // A number the list has as its first entry's neighbour goes in order.
      {{"block", "2125550100", "NEW YORK"}, 0, "2125550100 inserted on database.\n"},
      {{"block", "61355501", "SHORT"}, 1, "The number must be 10 digits.\n"},
      {{"block", "61355501ab", "LETTERS"}, 1, "The number must be 10 digits.\n"},
      {{"block", "7055550100", "A NAME LONGER THAN16"}, 1, "A name has at most 16 characters.\n"},
      // Without a name: the newest call of the number, as a right click on it.
      {{"block", "8005550123"}, 0, "8005550123 inserted on database.\n"},
      {{"block", "7055550100"}, 1, "No call from 7055550100 in the call log; give a name.\n"},
      {{"friend", "9055550111", "PIZZA"}, 0, "9055550111 / PIZZA inserted on database.\n"},
      {{"friend", "4165550100", "MOM AGAIN"}, 1, "4165550100 is already in the database.\n"},
      {{"block-name", "WIRELESS*"}, 0, "WIRELESS* inserted on database.\n"},
      {{"block-name", "CARD SERVICES"}, 1, "CARD SERVICES is already in the database.\n"},
      {{"block-name", "**"}, 1, "Not a name to block: **\n"},
  });
  EXPECT_EQ(File("block_numbers.txt"),
            "2125550100  " + today + "  NEW YORK\r\n"
            "6135550123  " + today + "  CARPET CO\r\n"
            "6135550199  03/21/24  SPAM CALLER\r\n"
            "8005550123  03/22/" + YearNow() + "  ACME TRAVEL\r\n");
  EXPECT_EQ(File("friend_numbers.txt"),
            "4165550100  03/21/24  MOM\r\n9055550111  " + today + "  PIZZA\r\n");
  EXPECT_EQ(File("block_names.txt"), "CARD SERVICES\r\nWIRELESS*\r\n");
}

TEST_P(CtlTest, RemovesAndWritesTheFileBackAtOnce) {
  Play({
      {{"unblock", "6135550199"}, 0, "6135550199 removed from database.\n"},
      {{"unblock", "6135550199"}, 1, "6135550199 is not in the database.\n"},
      {{"unblock", "613555"}, 1, "The number must be 10 digits.\n"},
      {{"unfriend", "4165550100"}, 0, "4165550100 removed from database.\n"},
      {{"unfriend", "4165550100"}, 1, "4165550100 is not in the database.\n"},
      {{"unblock-name", "card services"}, 1, "card services is not in the database.\n"},
      {{"unblock-name", "CARD SERVICES"}, 0, "CARD SERVICES removed from database.\n"},
  });
  EXPECT_EQ(File("block_numbers.txt"), "");
  EXPECT_EQ(File("friend_numbers.txt"), "");
  EXPECT_EQ(File("block_names.txt"), "");
  // Each change is in the program log with its answer, whoever made it.
  EXPECT_NE(run_.LogIndex("vexor-ctl unblock 6135550199: 6135550199 removed from database."), -1)
      << run_.Log();
  EXPECT_NE(run_.LogIndex("vexor-ctl unblock 6135550199: 6135550199 is not in the database."), -1);
  // What was removed no longer counts: the number is not already there.
  Play({{{"block", "6135550199", "BACK AGAIN"}, 0, "6135550199 inserted on database.\n"}});
}

TEST_P(CtlTest, ListsCallsStatusAndWrongUse) {
  std::string status = GetParam() == kNobody ? "Vexor is not running.\n"
                                             : "Running Offline, 0 calls this run, no modem\n";
  Play({
      {{"list", "numbers"}, 0, "6135550199  03/21/24  SPAM CALLER\n"},
      {{"list", "friends"}, 0, "4165550100  03/21/24  MOM\n"},
      {{"list", "names"}, 0, "CARD SERVICES\n"},
      {{"calls", "1"}, 0, CallLogLine("8005550123", "0322", "0930", "ACME TRAVEL") + "\n"},
      {{"calls"}, 0,
       CallLogLine("9055550111", "0321", "1405", "PIZZA PLACE") + "\n" +
           CallLogLine("8005550123", "0322", "0930", "ACME TRAVEL") + "\n"},
      {{"status"}, GetParam() == kNobody ? 1 : 0, status},
  });
  for (const std::vector<std::string>& wrong :
       std::vector<std::vector<std::string>>{{},
                                             {"unknown"},
                                             {"list", "everything"},
                                             {"calls", "0"},
                                             {"friend", "4165550100"},
                                             {"block"},
                                             {"block", "6135550123", "A", "B"},
                                             {"block-name", "A\tB"}}) {
    std::string output;
    EXPECT_EQ(run_.Ctl(wrong, &output), 2) << (wrong.empty() ? "" : wrong[0]) << output;
  }
}

TEST_P(CtlTest, ChangesFromSeveralAtOnceAllArrive) {
  std::vector<pid_t> pids;
  for (int i = 0; i < 12; i++) {
    char number[16];
    std::snprintf(number, sizeof number, "70555501%02d", i);
    pids.push_back(run_.StartCtl({"block", number, "CROWD"},
                                 dir_.File("crowd" + std::to_string(i) + ".txt")));
  }
  for (pid_t pid : pids) EXPECT_EQ(run_.WaitExit(pid, 60000), 0);
  std::string numbers = File("block_numbers.txt");
  for (int i = 0; i < 12; i++) {
    char number[16];
    std::snprintf(number, sizeof number, "70555501%02d  ", i);
    EXPECT_NE(numbers.find(number), std::string::npos) << number << "\n" << numbers;
  }
}

// Run where there is no data folder and no program runs, vexor-ctl says
// where it looked and makes nothing: a folder made there would hold only
// this one change, which no program would ever read.
class CtlWithoutDataFolderTest : public ProgramTest {};

TEST_F(CtlWithoutDataFolderTest, SaysWhereItLookedAndMakesNothing) {
  std::string empty = dir_.File("elsewhere");
  ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
  run_.UnsetEnv("APPDATA");
  run_.SetWorkingFolder(empty);
  std::string told = "No data folder at " + empty + "/Vexor/.\n";
  struct Case {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{"block", "3035550123", "X"}, told},
      {{"block-name", "WIRELESS*"}, told},
      {{"friend", "9055550111", "PIZZA"}, told},
      {{"unblock", "3035550123"}, told},
      {{"list", "numbers"}, told},
      {{"calls"}, told},
      {{"status"}, "Vexor is not running.\n"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(run_.Ctl(c.args, &output), 1) << c.args[0];
    EXPECT_EQ(output, c.output) << c.args[0];
  }
  EXPECT_FALSE(HasFile(empty + "/Vexor"));
  // APPDATA names where to look in its place.
  std::string appdata = dir_.File("appdata");
  ASSERT_EQ(mkdir(appdata.c_str(), 0700), 0);
  run_.SetEnv("APPDATA", appdata);
  std::string output;
  EXPECT_EQ(run_.Ctl({"block", "3035550123", "X"}, &output), 1);
  EXPECT_EQ(output, "No data folder at " + appdata + "/Vexor/.\n");
  EXPECT_FALSE(HasFile(appdata + "/Vexor"));
}

INSTANTIATE_TEST_SUITE_P(Holders, CtlTest, ::testing::Values(kNobody, kDaemon, kWindow),
                         [](const auto& info) { return std::string(HolderName(info.param)); });

}  // namespace
