// The tick against the modem simulator: a blocked call is answered with the
// answer command and hung up with the hang-up command ten ticks later, and
// the hourly re-initialisation speaks to the modem.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/app_context.h"
#include "base/session.h"
#include "calllog/call_log.h"
#include "lists/list_files.h"
#include "modem/line_queue.h"
#include "modem/caller_id_command.h"
#include "modem/modem.h"
#include "modem/modem_identity.h"
#include "modem/reconnect.h"
#include "platform/clock.h"
#include "platform/syscalls.h"
#include "screening/call_tick.h"
#include "screening/caller_id_watch.h"
#include "support/modemsim_fixture.h"
#include "support/recording_front_end.h"
#include "support/temp_dir.h"

namespace {

class CallTickOnline : public ::testing::Test {
 protected:
  // withLink: the simulator behind the link dir/modem (dir is made first).
  explicit CallTickOnline(bool withLink = false)
      : sim{dir.path(), withLink ? dir.File("modem") : std::string()} {}
  void SetUp() override {
    CallTickReset(session);
    UseDataFolder(session, dir.path());
    std::strcpy(session.app.answerCmd, "ATH1");
    std::strcpy(session.app.hangupCmd, "ATH0");
    std::strcpy(session.app.initCmds[0], "ATE0");
    std::strcpy(session.app.initCmds[1], "ATH0");
    std::strcpy(session.app.initCmds[2], "AT#CID=1");
    WriteFileBytes(dir.File("block_numbers.txt"), "4165550000  01/02/20  TELEMARKETER\r\n");
    SetFrontEnd(&ui);
    ASSERT_TRUE(sim.Running());
    MapComPorts({{1, sim.Device()}});
    ASSERT_EQ(QueueInit(), 1);
    ASSERT_EQ(Modem_Open(&session.app, 1), MODEM_OPEN_OK);
    OpenLists(session);
    ASSERT_EQ(CallLogInit(session.app.dataFolder), 1);
  }
  void TearDown() override {
    CallLogTerm();
    CloseLists(session);
    Modem_Close(&session.app);
    QueTerm();
    SetFrontEnd(nullptr);
  }
  // Ticks every 100 ms until pred holds or timeoutMs passed.
  template <typename Pred>
  bool TickUntil(Pred pred, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
      CallTick(session);
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The texts of the window's time-stamped lines.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const std::string& line : ui.Lines()) {
      if (line.rfind("[", 0) == 0) texts.push_back(line.substr(11));
    }
    return texts;
  }
  int CountText(const std::string& text) {
    int n = 0;
    for (const std::string& t : Texts()) n += t == text;
    return n;
  }
  int CountLogged(const std::string& prefix) const {
    int n = 0;
    for (const std::string& line : ProgramLogLines(dir.path())) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  // The test's own run: online, with the simulator's port.
  Session session{};
  TempDir dir;
  ModemSim sim;
  RecordingFrontEnd ui;
};

// The simulator behind a link that stays the port's device when the modem
// comes back on another pseudo-terminal. The 5 s between tries and the
// minute between failure lines are passed by moving the monotonic clock.
class CallTickReconnect : public CallTickOnline {
 protected:
  CallTickReconnect() : CallTickOnline(true) {}
  // Ticks until the loss is told.
  bool TickUntilLost(int timeoutMs = 5000) {
    return TickUntil([this] { return CountText(kLost) > 0; }, timeoutMs);
  }
  static constexpr const char* kLost = "Modem connection lost on COM1: reconnecting.";
  static constexpr const char* kBack = "Modem reconnected on COM1.";
};

TEST_F(CallTickReconnect, AModemThatComesBackIsInitialisedAndAnswersTheNextBlockedCall) {
  ASSERT_EQ(sim.Command("vanish"), "ok");
  ASSERT_TRUE(TickUntilLost());
  EXPECT_TRUE(ModemLinkAway());
  EXPECT_EQ(session.app.port, nullptr) << "closed at the loss";
  // Nothing is sent while it is away, and nothing is logged for trying.
  EXPECT_EQ(ModemCommand(&session.app, "ATH1"), 0);

  // Twenty tries over 100 s of a port that is not there: the first and the
  // one a minute later are written, each with the reason.
  for (int i = 0; i < 20; i++) {
    PlatMonotonicAdvance(kModemRetryMs);
    CallTick(session);
  }
  EXPECT_EQ(CountLogged("ModemReconnect: COM1 not back after 1 tries: OpenSerialPort: "
                        "CreateFile failed for COM1, return code 2"),
            1);
  EXPECT_EQ(CountLogged("ModemReconnect: COM1 not back after "), 2);
  EXPECT_EQ(CountLogged("OpenSerialPort: "), 0) << "the tries' own lines are held back";

  ASSERT_EQ(sim.Command("return").rfind("ok /dev/", 0), 0u);
  int initsBefore = sim.Count("host", "AT#CID=1");
  // Not before its 5 s are up.
  CallTick(session);
  EXPECT_EQ(CountText(kBack), 0);
  PlatMonotonicAdvance(kModemRetryMs);
  CallTick(session);
  EXPECT_EQ(CountText(kBack), 1);
  EXPECT_FALSE(ModemLinkAway());
  EXPECT_EQ(sim.Count("host", "AT#CID=1"), initsBefore + 1);
  EXPECT_EQ(sim.Command("status").rfind("ok hook=on echo=off cid=on", 0), 0u);
  // The replies of the reconnect went to it, not to the window.
  EXPECT_EQ(CountText("OK"), 0);

  ASSERT_EQ(sim.Command("ring 4165550000 ANYONE").rfind("ok", 0), 0u);
  ASSERT_TRUE(TickUntil([this] { return session.hangupCountdown == 10; }, 8000));
  EXPECT_TRUE(sim.WaitFor("host", "ATH1", 3000));
  EXPECT_EQ(CountText(kLost), 1);
  EXPECT_EQ(CountText(kBack), 1);
}

// A modem found by a search is looked for again on the port it was found on.
TEST_F(CallTickReconnect, AModemFoundBySearchIsLookedForWhereItWasFound) {
  Modem_Close(&session.app);
  MapComPorts({{3, sim.Device()}});
  ASSERT_EQ(Modem_Open(&session.app, -2), MODEM_OPEN_OK);
  ASSERT_EQ(session.app.comPort, 3);
  ASSERT_EQ(sim.Command("vanish"), "ok");
  ASSERT_TRUE(TickUntil(
      [this] { return CountText("Modem connection lost on COM3: reconnecting.") == 1; }, 5000));
  ASSERT_EQ(sim.Command("return").rfind("ok", 0), 0u);
  PlatMonotonicAdvance(kModemRetryMs);
  CallTick(session);
  EXPECT_EQ(CountText("Modem reconnected on COM3."), 1);
  EXPECT_EQ(CountLogged("Modem_Open: Trying COM"), 4) << "the search at the start only";
}

// A line fed by another program while the reconnect waits for a reply is
// neither taken for the reply nor lost.
TEST_F(CallTickReconnect, FedLinesAreScreenedWhileTheModemIsAway) {
  ASSERT_EQ(sim.Command("vanish"), "ok");
  ASSERT_TRUE(TickUntilLost());
  ASSERT_EQ(sim.Command("return").rfind("ok", 0), 0u);
  ASSERT_EQ(sim.Command("silent on"), "ok");  // opens, answers nothing
  for (const char* line : {"DATE = 0321", "TIME = 1405", "NMBR = 4165550000", "NAME = ANYONE"}) {
    ASSERT_EQ(QueAdd(line), 1);
  }
  PlatMonotonicAdvance(kModemRetryMs);
  CallTick(session);  // a try that fails, then the lines
  EXPECT_EQ(session.app.callCount, 1);
  EXPECT_EQ(CountText("Blocked Number: TELEMARKETER"), 1);
  EXPECT_EQ(CountText("Answering phone..."), 1);
  EXPECT_EQ(session.hangupCountdown, -1) << "no modem to answer with";
  EXPECT_EQ(CountLogged("ModemReconnect: COM1 not back after 1 tries: ModemCmdRsp: Timed out"), 1);
  ASSERT_EQ(sim.Command("silent off"), "ok");
  PlatMonotonicAdvance(kModemRetryMs);
  CallTick(session);
  EXPECT_EQ(CountText(kBack), 1);
}

// A modem that answers nothing after a command sent without a wait is taken
// for lost like an unplugged one; a hold begun before the loss ends without
// a hang-up command.
TEST_F(CallTickReconnect, ASilentModemIsLostAndAHoldEndsWithoutAHangUp) {
  ASSERT_EQ(sim.Command("ring 4165550000 ANYONE").rfind("ok", 0), 0u);
  ASSERT_TRUE(TickUntil([this] { return session.hangupCountdown == 10; }, 8000));
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 3000));
  int hangups = sim.Count("host", "ATH0");
  ASSERT_EQ(sim.Command("silent on"), "ok");
  ASSERT_EQ(ModemCommand(&session.app, "ATI0"), 1);  // no reply will come
  PlatMonotonicAdvance(kModemReplyDueMs);
  CallTick(session);
  EXPECT_EQ(CountText(kLost), 1);
  for (int i = 0; i < 10; i++) CallTick(session);
  EXPECT_EQ(session.hangupCountdown, -1);
  EXPECT_EQ(CountText("Hanging up."), 1);
  ASSERT_EQ(sim.Command("silent off"), "ok");
  PlatMonotonicAdvance(kModemRetryMs);
  CallTick(session);
  EXPECT_EQ(CountText(kBack), 1);
  ASSERT_TRUE(sim.Barrier());
  // The only ATH0 since the hold is the reconnect's init.
  EXPECT_EQ(sim.Count("host", "ATH0"), hangups + 1);
  EXPECT_LT(sim.Last("host", "ATH0").seq, sim.Last("host", "AT#CID=1").seq);
}

// The port named by a link of the test's own, which stays as it is when the
// modem's pseudo-terminal goes (as a software modem killed leaves its link).
class CallTickOwnLink : public CallTickOnline {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CallTickOnline::SetUp());
    Modem_Close(&session.app);
    MapComPorts({{1, link}});
  }
  // The receive thread reads the table until the port is closed: the real
  // calls go back only once it has ended.
  void TearDown() override {
    CallTickOnline::TearDown();
    PlatSysReset();
  }
  void PointLinkAt(const std::string& device) {
    unlink(link.c_str());
    ASSERT_EQ(symlink(device.c_str(), link.c_str()), 0);
  }
  // The host lines the simulator got from index first on.
  std::vector<std::string> HostLinesFrom(size_t first) {
    std::vector<std::string> lines;
    std::vector<SimRecord> records = sim.Find("host");
    for (size_t i = first; i < records.size(); i++) lines.push_back(records[i].text);
    return lines;
  }
  const std::string link = dir.File("own-link");
  static constexpr const char* kNotIt = "COM1 is not the modem that was lost.";
};

// The node the link led to when the modem was lost, and how often the
// link's device was opened since.
struct stat gLostNodeInfo;
std::string gLinkPath;
int gLinkOpens = 0;
int StatAsIfTheNumberWereTaken(const char* path, struct stat* info) {
  if (path == gLinkPath) {
    *info = gLostNodeInfo;
    return 0;
  }
  return ::stat(path, info);
}
int CountingOpen(const char* path, int flags, mode_t mode) {
  if (path == gLinkPath) gLinkOpens++;
  return ::open(path, flags, mode);
}

// The pseudo-terminal's number taken by the next terminal opened on the
// machine, the link unchanged: that terminal is never opened. Once the
// modem's software is back and makes its link again, the modem is taken,
// on whatever number it got.
TEST_F(CallTickOwnLink, ATerminalOnTheLostNumberIsLeftAloneUntilTheLinkIsMadeAgain) {
  PointLinkAt(sim.PtsPath());
  ASSERT_EQ(Modem_Open(&session.app, 1), MODEM_OPEN_OK);
  ASSERT_EQ(stat(sim.PtsPath().c_str(), &gLostNodeInfo), 0);
  gLinkPath = link;
  gLinkOpens = 0;
  ASSERT_EQ(sim.Command("vanish"), "ok");
  ASSERT_TRUE(TickUntil([this] { return CountText("Modem connection lost on COM1: reconnecting.") > 0; }, 5000));

  PlatSys().stat = StatAsIfTheNumberWereTaken;
  PlatSys().open = CountingOpen;
  for (int i = 0; i < 3; i++) {
    PlatMonotonicAdvance(kModemRetryMs);
    CallTick(session);
  }
  EXPECT_EQ(gLinkOpens, 0);
  EXPECT_EQ(CountText(kNotIt), 1);
  EXPECT_EQ(CountLogged("ModemReconnect: COM1 not back after 1 tries: not the modem that was lost"),
            1);
  EXPECT_TRUE(ModemLinkAway());

  // The number free again: the open fails as for any missing device.
  PlatSysReset();
  PlatSys().open = CountingOpen;
  std::string back = sim.Command("return");
  ASSERT_EQ(back.rfind("ok /dev/", 0), 0u);
  PlatMonotonicAdvance(kModemRetryMs);
  CallTick(session);
  EXPECT_EQ(CountText("Modem reconnected on COM1."), 0) << "the link still leads to the lost number";
  PointLinkAt(back.substr(3));
  size_t sent = sim.Find("host").size();
  PlatMonotonicAdvance(kModemRetryMs);
  CallTick(session);
  EXPECT_EQ(CountText("Modem reconnected on COM1."), 1);
  EXPECT_EQ(CountText(kNotIt), 1);
  EXPECT_EQ(HostLinesFrom(sent), (std::vector<std::string>{"AT", "ATE0", "ATH0", "AT#CID=1"}));

  ASSERT_EQ(sim.Command("ring 4165550000 ANYONE").rfind("ok", 0), 0u);
  ASSERT_TRUE(TickUntil([this] { return session.hangupCountdown == 10; }, 8000));
  EXPECT_TRUE(sim.WaitFor("host", "ATH1", 3000));
}

// Not there at start on the set port: waited for, nothing sent meanwhile;
// once it answers it gets the init commands and then the identification
// request, as a start that found it would have sent them.
TEST_F(CallTickOwnLink, AModemMissingAtStartIsConnectedOnceItIsThere) {
  ASSERT_EQ(Modem_Open(&session.app, 1), MODEM_OPEN_NO_MODEM);
  ModemLinkWait(&session.app, 1);
  EXPECT_TRUE(ModemLinkWaiting());
  EXPECT_TRUE(ModemLinkAway());
  EXPECT_EQ(ModemCommand(&session.app, "ATH1"), 0);
  EXPECT_NE(session.app.readEvent, nullptr) << "made again for the tries";

  PointLinkAt(sim.PtsPath());
  size_t sent = sim.Find("host").size();
  CallTick(session);
  EXPECT_EQ(sim.Find("host").size(), sent) << "not before its 5 s";
  PlatMonotonicAdvance(kModemRetryMs);
  CallTick(session);
  EXPECT_EQ(CountText("Modem connected on COM1."), 1);
  EXPECT_FALSE(ModemLinkWaiting());
  EXPECT_FALSE(ModemLinkAway());
  ASSERT_TRUE(sim.WaitFor("host", "ATI0", 3000));
  EXPECT_EQ(HostLinesFrom(sent),
            (std::vector<std::string>{"AT", "ATE0", "ATH0", "AT#CID=1", "ATI0"}));
  // The identification's answer shows as received lines.
  ASSERT_TRUE(TickUntil([this] { return CountText("OK") == 1; }, 3000));
  EXPECT_EQ(CountText("MODEMSIM caller-ID modem simulator"), 1);

  ASSERT_EQ(sim.Command("ring 4165550000 ANYONE").rfind("ok", 0), 0u);
  ASSERT_TRUE(TickUntil([this] { return session.hangupCountdown == 10; }, 8000));
  EXPECT_TRUE(sim.WaitFor("host", "ATH1", 3000));
  EXPECT_EQ(CountText("Modem reconnected on COM1."), 0);
}

// A modem that takes AT#CID=1 and reports nothing: two RINGs without a
// field, the notice once, and when the line is idle the next spelling; a
// call with caller ID afterwards confirms it.
TEST_F(CallTickOnline, CallsWithoutCallerIdBringTheNextSpelling) {
  const std::string notice =
      "No caller ID received: the line may lack the caller-ID service, or the modem needs "
      "another caller-ID command.";
  ASSERT_EQ(sim.Command("set cidwith +VCID"), "ok");
  ASSERT_EQ(sim.Command("set cid off"), "ok");
  ASSERT_EQ(sim.Command("set interval 300"), "ok");
  ASSERT_EQ(sim.Command("set rings 3"), "ok");
  ASSERT_EQ(sim.Command("ring 4165550000 ANYONE").rfind("ok", 0), 0u);
  ASSERT_TRUE(TickUntil([&] { return CountText(notice) == 1; }, 5000));
  ASSERT_TRUE(sim.WaitFor("call", "unanswered after 3 rings", 5000));
  CallTick(session);
  EXPECT_EQ(sim.Count("host", "AT+VCID=1"), 0) << "not while the line may still ring";
  PlatMonotonicAdvance(kLineIdleAfterRingMs);
  CallTick(session);
  EXPECT_EQ(sim.Count("host", "AT+VCID=1"), 1);
  EXPECT_EQ(CallerIdInitCommand("AT#CID=1"), std::string("AT+VCID=1"));
  EXPECT_EQ(CountText("Caller ID switched on with AT+VCID=1."), 0) << "not before a call shows it";

  ASSERT_EQ(sim.Command("ring 4165550000 ANYONE").rfind("ok", 0), 0u);
  ASSERT_TRUE(TickUntil([this] { return session.hangupCountdown == 10; }, 8000));
  EXPECT_EQ(CountText("Caller ID switched on with AT+VCID=1."), 1);
  EXPECT_EQ(CountText(notice), 1);
  for (int i = 0; i < 10; i++) CallTick(session);
  // The replies to the answer and the hang-up go to the tick first.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  CallTick(session);
  // The re-initialisation keeps the spelling that worked.
  for (int hour = 0; hour < 8; hour++) ReinitTick(session);
  EXPECT_EQ(sim.Count("host", "AT+VCID=1"), 2) << ::testing::PrintToString(Texts());
  EXPECT_EQ(sim.Count("host", "AT#CID=1"), 1);
}

// Each spelling is tried once a run: after all three, calls without caller
// ID send nothing more, and the notice stays one.
TEST_F(CallTickOnline, EachSpellingIsTriedOnceARun) {
  // Only AT+VCID=1 would work, and this modem refuses it: no spelling
  // ever brings caller ID.
  ASSERT_EQ(sim.Command("set cidwith +VCID"), "ok");
  ASSERT_EQ(sim.Command("set cid off"), "ok");
  ASSERT_EQ(sim.Command("reject AT+VCID=1"), "ok");
  ASSERT_EQ(sim.Command("set interval 200"), "ok");
  ASSERT_EQ(sim.Command("set rings 2"), "ok");
  for (int call = 0; call < 4; call++) {
    ASSERT_EQ(sim.Command("ring 4165550000 ANYONE").rfind("ok", 0), 0u);
    ASSERT_TRUE(sim.WaitFor("call", "unanswered after 2 rings", 5000, call + 1));
    CallTick(session);
    PlatMonotonicAdvance(kLineIdleAfterRingMs);
    CallTick(session);
  }
  EXPECT_EQ(sim.Count("host", "AT+VCID=1"), 1);
  EXPECT_EQ(sim.Count("host", "AT%CCID=1"), 1);
  EXPECT_EQ(CountText("No caller ID received: the line may lack the caller-ID service, or the "
                      "modem needs another caller-ID command."),
            1);
}

TEST_F(CallTickOnline, ABlockedCallerIsAnsweredThenHungUpTenTicksLater) {
  int hangupsBefore = sim.Count("host", "ATH0");
  ASSERT_EQ(sim.Command("ring 4165550000 ANYONE").rfind("ok", 0), 0u);
  ASSERT_TRUE(TickUntil([this] { return session.hangupCountdown == 10; }, 8000));
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 3000));
  EXPECT_TRUE(sim.WaitFor("hook", "off", 3000));

  for (int i = 0; i < 9; i++) CallTick(session);
  ASSERT_TRUE(sim.Barrier());
  EXPECT_EQ(sim.Count("host", "ATH0"), hangupsBefore);
  CallTick(session);
  EXPECT_TRUE(sim.WaitFor("host", "ATH0", 3000, hangupsBefore + 1));
  EXPECT_EQ(session.hangupCountdown, -1);
  // Answered after the first ring: the caller heard no second one.
  EXPECT_LE(sim.Count("ring"), 1);
}

TEST_F(CallTickOnline, AnAllowedCallerIsLeftRinging) {
  ASSERT_EQ(sim.Command("ring 6135551234 FRIENDLY").rfind("ok", 0), 0u);
  ASSERT_TRUE(TickUntil([this] { return session.app.callCount == 1; }, 8000));
  ASSERT_TRUE(sim.Barrier());
  EXPECT_EQ(sim.Count("host", "ATH1"), 0);
  EXPECT_EQ(session.hangupCountdown, -1);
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
  CallTickDrain(session);
  EXPECT_EQ(session.app.callCount, 1);
  EXPECT_EQ(session.hangupCountdown, -1);
  std::vector<std::string> texts;
  for (const std::string& line : ui.Lines()) {
    if (line.rfind("[", 0) == 0) texts.push_back(line.substr(11));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"DATE=0321", "TIME=1405", "NAME=ANYONE",
                                             "NMBR=4165550000", "Blocked Number: TELEMARKETER",
                                             "Closing, call not answered.", "RING"}));
  ASSERT_TRUE(sim.Barrier());
  EXPECT_EQ(sim.Count("host", "ATH1"), 0);
  EXPECT_EQ(sim.Count("hook", "off"), 0);
}

TEST_F(CallTickOnline, TheEighthHourReinitialisesTheModem) {
  int initsBefore = sim.Count("host", "AT#CID=1");
  for (int hour = 0; hour < 8; hour++) ReinitTick(session);
  EXPECT_EQ(sim.Count("host", "AT#CID=1"), initsBefore + 1);
  std::vector<std::string> lines = ui.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(11), "Modem initialized");
}

}  // namespace
