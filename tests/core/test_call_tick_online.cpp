// The tick against the modem simulator: a blocked call is answered with the
// answer command and hung up with the hang-up command ten ticks later, and
// the hourly re-initialisation speaks to the modem.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/app_context.h"
#include "calllog/call_log.h"
#include "lists/list_files.h"
#include "modem/line_queue.h"
#include "modem/modem.h"
#include "screening/call_tick.h"
#include "support/modemsim_fixture.h"
#include "support/recording_front_end.h"
#include "support/temp_dir.h"

namespace {

class CallTickOnline : public ::testing::Test {
 protected:
  void SetUp() override {
    AppContextReset();
    CallTickReset();
    offline = 0;
    UseDataFolder(dir.path());
    std::strcpy(gApp.answerCmd, "ATH1");
    std::strcpy(gApp.hangupCmd, "ATH0");
    std::strcpy(gApp.initCmds[0], "ATE0");
    std::strcpy(gApp.initCmds[1], "ATH0");
    std::strcpy(gApp.initCmds[2], "AT#CID=1");
    WriteFileBytes(dir.File("block_numbers.txt"), "4165550000  01/02/20  TELEMARKETER\r\n");
    SetFrontEnd(&ui);
    ASSERT_TRUE(sim.Running());
    MapComPorts({{1, sim.Device()}});
    ASSERT_EQ(QueueInit(), 1);
    ASSERT_EQ(Modem_Open(&gApp, 1), MODEM_OPEN_OK);
    OpenLists();
    ASSERT_EQ(CallLogInit(), 1);
  }
  void TearDown() override {
    CallLogTerm();
    CloseLists();
    Modem_Close(&gApp);
    QueTerm();
    SetFrontEnd(nullptr);
  }
  // Ticks every 100 ms until pred holds or timeoutMs passed.
  template <typename Pred>
  bool TickUntil(Pred pred, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
      CallTick(nullptr);
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  TempDir dir;
  ModemSim sim{dir.path()};
  RecordingFrontEnd ui;
};

TEST_F(CallTickOnline, ABlockedCallerIsAnsweredThenHungUpTenTicksLater) {
  int hangupsBefore = sim.Count("host", "ATH0");
  ASSERT_EQ(sim.Command("ring 4165550000 ANYONE").rfind("ok", 0), 0u);
  ASSERT_TRUE(TickUntil([] { return hangupCountdown == 10; }, 8000));
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 3000));
  EXPECT_TRUE(sim.WaitFor("hook", "off", 3000));

  for (int i = 0; i < 9; i++) CallTick(nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(sim.Count("host", "ATH0"), hangupsBefore);
  CallTick(nullptr);
  EXPECT_TRUE(sim.WaitFor("host", "ATH0", 3000, hangupsBefore + 1));
  EXPECT_EQ(hangupCountdown, -1);
  // Answered after the first ring: the caller heard no second one.
  EXPECT_LE(sim.Count("ring"), 1);
}

TEST_F(CallTickOnline, AnAllowedCallerIsLeftRinging) {
  ASSERT_EQ(sim.Command("ring 6135551234 FRIENDLY").rfind("ok", 0), 0u);
  ASSERT_TRUE(TickUntil([] { return gApp.callCount == 1; }, 8000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(sim.Count("host", "ATH1"), 0);
  EXPECT_EQ(hangupCountdown, -1);
}

// Lines the receive thread queued before the close are taken at the close
// like any others, but the blocked caller among them is not answered: the
// line would stay off hook.
TEST_F(CallTickOnline, ModemLinesAtCloseAreScreenedButNoCallIsAnswered) {
  ASSERT_EQ(sim.Command("raw \\r\\nDATE=0321\\r\\nTIME=1405\\r\\nNAME=ANYONE\\r\\n"
                        "NMBR=4165550000\\r\\n\\r\\nRING\\r\\n"),
            "ok");
  for (int waited = 0; QueCount() < 5 && waited < 5000; waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(QueCount(), 5);
  CallTickDrain(nullptr);
  EXPECT_EQ(gApp.callCount, 1);
  EXPECT_EQ(hangupCountdown, -1);
  std::vector<std::string> texts;
  for (const std::string& line : ui.Lines()) {
    if (line.rfind("[", 0) == 0) texts.push_back(line.substr(11));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"DATE=0321", "TIME=1405", "NAME=ANYONE",
                                             "NMBR=4165550000", "Blocked Number: TELEMARKETER",
                                             "Closing, call not answered.", "RING"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(sim.Count("host", "ATH1"), 0);
  EXPECT_EQ(sim.Count("hook", "off"), 0);
}

TEST_F(CallTickOnline, TheEighthHourReinitialisesTheModem) {
  int initsBefore = sim.Count("host", "AT#CID=1");
  for (int hour = 0; hour < 8; hour++) ReinitTick();
  EXPECT_EQ(sim.Count("host", "AT#CID=1"), initsBefore + 1);
  std::vector<std::string> lines = ui.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(11), "Modem initialized");
}

}  // namespace
