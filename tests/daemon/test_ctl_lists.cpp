// The lists of a running vexord changed from outside it: by vexor-ctl's
// removals, and by hand in the files themselves. Each case then plays a
// call through vexor-send and checks how it was screened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_test.h"

namespace {

class CtlLists : public ProgramTest {
 protected:
  void Start() {
    run_.Settings(0);
    pid_ = run_.StartProgram("vexord");
    ASSERT_TRUE(run_.WaitForLog("Running Offline", 30000)) << run_.Log() << run_.Errors();
  }
  void TearDown() override {
    if (pid_ > 0) {
      EXPECT_EQ(run_.Stop(pid_), 0);
    }
  }
  // Feeds a call and waits for the screening's line about it, or for the
  // call's number when it rings through: the call-log line shows it then.
  ::testing::AssertionResult Call(const std::string& number, const std::string& name,
                                  const std::string& logged) {
    if (run_.Send({"DATE = 0321", "TIME = 1405", "NMBR = " + number, "NAME = " + name}) != 0) {
      return ::testing::AssertionFailure() << "not sent\n" << run_.Errors();
    }
    if (run_.WaitForLog(logged, 10000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << logged << "\"\n" << run_.Log();
  }
  std::string Ctl(const std::vector<std::string>& args) {
    std::string output;
    run_.Ctl(args, &output);
    return output;
  }

  pid_t pid_ = -1;
};

TEST_F(CtlLists, AnUnblockLeavesTheOtherBlockedNumbersBlocking) {
  run_.WriteData("block_numbers.txt",
                 "4165550100\r\n6135550199  03/21/24  CARPET CLEANERS\r\n");
  Start();
  EXPECT_EQ(Ctl({"unblock", "4165550100"}), "4165550100 removed from database.\n");
  EXPECT_TRUE(Call("6135550199", "CARPET CLEANERS", "Blocked Number: CARPET CLEANERS"));
  EXPECT_TRUE(run_.WaitForLog("Answering phone...", 5000)) << run_.Log();
}

TEST_F(CtlLists, AHandEditIsUsedByTheNextCallAndKeptByTheNextChange) {
  Lists();
  Start();
  run_.WriteData("block_numbers.txt",
                 "6135550199  03/21/24  SPAM CALLER\r\n7055550100  03/21/24  BY HAND\r\n");
  EXPECT_TRUE(Call("7055550100", "SOMEONE", "Blocked Number: BY HAND"));
  EXPECT_NE(run_.LogIndex("block_numbers.txt changed on disk, reloaded."), -1) << run_.Log();

  // Edited by hand again, then changed through vexor-ctl before any call.
  run_.WriteData("block_numbers.txt",
                 "6135550199  03/21/24  SPAM CALLER\r\n8005550100  03/21/24  AGAIN\r\n");
  EXPECT_EQ(Ctl({"block", "7055550100", "TYPED"}), "7055550100 inserted on database.\n");
  std::string file = ReadFileBytes(run_.DataFile("block_numbers.txt"));
  EXPECT_NE(file.find("8005550100  03/21/24  AGAIN\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("7055550100  "), std::string::npos) << file;
}

}  // namespace
