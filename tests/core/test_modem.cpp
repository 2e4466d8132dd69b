/*
 * Drives the program's modem layer against a simulated modem in its own process and checks three
 * things after each step: the return code, the commands the simulator recorded, and the log lines.
 * Tests that go through Modem_Open cover port search, detection with "AT" and the init commands;
 * those that start with OpenLink exercise the send and reply functions on a port that is already
 * open. Simulator records and log lines pile up over a test, so tests with several cases measure
 * from a count taken beforehand. Handle and thread counts are likewise taken before an open and
 * compared after the close.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <vector>

#include "base/app_context.h"
#include "modem/caller_id_command.h"
#include "modem/line_queue.h"
#include "modem/reconnect.h"
#include "modem/modem.h"
#include "modem/serial_port.h"
#include "modem/serial_trace.h"
#include "platform/clock.h"
#include "platform/syscalls.h"
#include "support/modemsim_fixture.h"
#include "support/serial_link_fixture.h"
#include "support/temp_dir.h"

namespace {

// The base class is built first, so its dir already exists when the sim member takes its path.
// COM3 leads to the simulator unless a test maps the ports again.
class ModemControl : public SerialLinkTest {
 protected:
  void SetUp() override {
    // A failed ASSERT inside the base SetUp returns only from that function; the wrapper makes
    // this SetUp stop too.
    ASSERT_NO_FATAL_FAILURE(SerialLinkTest::SetUp());
    ASSERT_TRUE(sim.Running());
    SetInitCommands({"ATE0", "ATH0", "AT#CID=1", "", ""});
    MapComPorts({{3, sim.Device()}});
  }
  // Writes all five slots on each call. Slots beyond the given list become empty strings, so
  // nothing stays from an earlier call, and snprintf cuts a command that is too long for its slot.
  void SetInitCommands(const std::vector<std::string>& commands) {
    for (int i = 0; i < 5; i++) {
      std::snprintf(session.app.initCmds[i], sizeof session.app.initCmds[i], "%s",
                    i < static_cast<int>(commands.size()) ? commands[i].c_str() : "");
    }
  }
  bool Logged(const std::string& line) {
    for (const std::string& l : Log()) {
      if (l == line) return true;
    }
    return false;
  }
  // Gives the received commands in transcript order, from the start of the simulator and not from
  // the last open.
  static std::vector<std::string> HostLines(const ModemSim& s) {
    std::vector<std::string> lines;
    for (const SimRecord& r : s.Find("host")) lines.push_back(r.text);
    return lines;
  }
  // The two counts must be taken before Modem_Open. Equal counts afterwards show that the port,
  // both events and the receive thread have gone, which the null pointers alone would not prove.
  void ExpectLinkClosed(int fds, int threads) {
    EXPECT_EQ(session.app.port, nullptr);
    EXPECT_EQ(session.app.rxThread.load(), nullptr);
    EXPECT_EQ(session.app.writeEvent, nullptr);
    EXPECT_EQ(session.app.readEvent, nullptr);
    EXPECT_EQ(CountOpenFds(), fds);
    EXPECT_EQ(CountThreads(), threads);
  }
  ModemSim sim{dir.path()};
};

TEST_F(ModemControl, DetectsOnTheSetPortInitialisesAndClosesCleanly) {
  int fds = CountOpenFds();
  int threads = CountThreads();
  ASSERT_EQ(Modem_Open(&session.app, 3), MODEM_OPEN_OK);
  EXPECT_EQ(session.app.comPort, 3);
  EXPECT_NE(session.app.rxThread.load(), nullptr);
  EXPECT_NE(session.app.readEvent, nullptr);
  // The modem echoes until ATE0: the echo lines are passed over.
  EXPECT_EQ(HostLines(sim), (std::vector<std::string>{"AT", "ATE0", "ATH0", "AT#CID=1"}));
  // AT and ATE0 are echoed, the second because its echo goes out before the command takes effect.
  // ATH0 and AT#CID=1 get a bare OK.
  EXPECT_EQ(sim.Count("echo"), 2);
  // rfind with position 0 is a prefix test, so the rest of the status line may vary.
  EXPECT_EQ(sim.Command("status").rfind("ok hook=on echo=off cid=on", 0), 0u);

  EXPECT_EQ(Modem_Close(&session.app), 0);
  ExpectLinkClosed(fds, threads);
  std::vector<std::string> log = Log();
  // This has to be an ASSERT: begin() + 5 below would run past the end of a shorter log.
  ASSERT_GE(log.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 5),
            (std::vector<std::string>{"Modem_Open: Entry", "Modem_Open: Trying COM3",
                                      "TestSerialDevice: A modem has been detected.",
                                      "Modem_Open exit, return code 0", "Modem_Close entered"}));
  EXPECT_EQ(log.back(), "Modem_Close: processing complete");
  EXPECT_EQ(TraceOf("Tx"), "ATx'0D'ATE0x'0D'ATH0x'0D'AT#CID=1x'0D'");
  // Read in order: echo of AT and its OK, echo of ATE0 and its OK, then two OKs without an echo
  // for ATH0 and AT#CID=1.
  EXPECT_EQ(TraceOf("Rx"),
            "ATx'0D'x'0D'x'0A'OKx'0D'x'0A'ATE0x'0D'x'0D'x'0A'OKx'0D'x'0A'"
            "x'0D'x'0A'OKx'0D'x'0A'x'0D'x'0A'OKx'0D'x'0A'");
}

TEST_F(ModemControl, TraceLinesOfOneExchangeByteForByte) {
  ASSERT_EQ(sim.Command("set delay 100"), "ok");  // the command is traced before its echo
  OpenLink(3);
  ASSERT_EQ(ModemCmdRsp(&session.app, "AT"), 1);
  PlatSleepMs(100);  // the LF after OK
  CloseSerialPort(&session.app);
  TraceFlush(&session.app);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "TraceTableDump: Tx = ATx'0D'",
                       "TraceTableDump: Rx = ATx'0D'x'0D'x'0A'OKx'0D'x'0A'",
                   }));
}

TEST_F(ModemControl, RepliesToAConfirmedCommand) {
  // Only the first two bytes of a reply decide, so "OKAY THEN" counts as OK. A one-byte "O" is too
  // short to compare and gets the length message, while RING is long enough and is reported as not
  // recognized.
  struct Case {
    const char* reply;  // "" for the modem's own answer
    int result;
    const char* logged;  // "" for nothing
  } cases[] = {
      {"", 1, ""},
      {"ok", 1, ""},
      {"OKAY THEN", 1, ""},
      {"ERROR", 0, "ModemCmdRsp: ATH0 response not recognized, ERROR."},
      {"RING", 0, "ModemCmdRsp: ATH0 response not recognized, RING."},
      {"O", 0, "ModemCmdRsp: The ATH0 command response length is invalid: 1; expecting 2 bytes."},
  };
  OpenLink(3);
  for (const Case& c : cases) {
    if (c.reply[0] != '\0') {
      ASSERT_EQ(sim.Command(std::string("reply ") + c.reply), "ok");
    }
    // The size before the command lets the test tell "nothing logged" from "exactly one line
    // logged".
    size_t before = Log().size();
    EXPECT_EQ(ModemCmdRsp(&session.app, "ATH0"), c.result) << c.reply;
    std::vector<std::string> after = Log();
    if (c.logged[0] == '\0') {
      EXPECT_EQ(after.size(), before) << c.reply;
    } else {
      ASSERT_EQ(after.size(), before + 1) << c.reply;
      EXPECT_EQ(after.back(), c.logged);
    }
    // What still trickles in after the result is given 30 ms to arrive and is then drained, so
    // that the next case does not take it for its own reply.
    PlatSleepMs(30);
    Queued();  // the rest of the reply
  }
}

TEST_F(ModemControl, ARejectedInitCommandStopsTheRestAndClosesThePort) {
  ASSERT_EQ(sim.Command("reject ATX4"), "ok");
  SetInitCommands({"ATE0", "ATX4", "ATH0", "", ""});
  int fds = CountOpenFds();
  int threads = CountThreads();
  EXPECT_EQ(Modem_Open(&session.app, 3), MODEM_OPEN_SYSTEM_ERROR);
  // ATH0 is missing from the wire because the refusal of ATX4 ended the sequence. The leading AT
  // is the detection probe, not an init command.
  EXPECT_EQ(HostLines(sim), (std::vector<std::string>{"AT", "ATE0", "ATX4"}));
  // Closed before the events went: no thread can be left waiting on them.
  ExpectLinkClosed(fds, threads);
  EXPECT_TRUE(Logged("ModemCmdRsp: ATX4 response not recognized, ERROR."));
  EXPECT_EQ(Log().back(), "Modem_Open exit, return code 1");
  EXPECT_EQ(TraceOf("Tx"), "ATx'0D'ATE0x'0D'ATX4x'0D'") << "the trace is kept";
}

// A refused caller-ID command is followed by its other spellings, with its
// own value; the first taken is the run's, for the re-initialisation too.
// Only when every spelling is refused does the start fail.
TEST_F(ModemControl, ARefusedCallerIdCommandIsTriedInItsOtherSpellings) {
  // The spellings are tried in a ring, #CID, +VCID, %CCID and back to #CID, starting from the
  // configured one in whatever letter case. In the second case at+vcid=2 is refused and AT%CCID=2
  // comes next and is taken, so AT#CID=2 is not sent although it would be refused as well. In the
  // third, %CCID wraps round to #CID.
  struct Case {
    const char* reject;
    const char* configured;
    std::vector<std::string> wire;  // after AT and ATE0
    const char* taken;              // "" when the start fails
  } cases[] = {
      {"AT#CID=1", "AT#CID=1", {"AT#CID=1", "AT+VCID=1"}, "AT+VCID=1"},
      {"at+vcid=2 AT#CID=2", "at+vcid=2", {"at+vcid=2", "AT%CCID=2"}, "AT%CCID=2"},
      {"AT%CCID=1", "at%ccid=1", {"at%ccid=1", "AT#CID=1"}, "AT#CID=1"},
      {"AT#CID=1 AT+VCID=1 AT%CCID=1", "AT#CID=1", {"AT#CID=1", "AT+VCID=1", "AT%CCID=1"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reject);
    // Neither reset takes the session, so the state they clear lives outside it and would carry a
    // spelling taken in one case into the next.
    ModemReconnectReset();
    CallerIdCommandReset();
    // Each reject replaces the one before: the third case takes AT#CID=1, which the first had
    // refused.
    ASSERT_EQ(sim.Command(std::string("reject ") + c.reject), "ok");
    SetInitCommands({"ATE0", c.configured, "", "", ""});
    size_t before = HostLines(sim).size();
    size_t logBefore = Log().size();
    ModemOpenResult opened = Modem_Open(&session.app, 3);
    std::vector<std::string> wire = HostLines(sim);
    // Cuts off the commands of earlier cases, leaving what this open sent.
    wire.erase(wire.begin(), wire.begin() + static_cast<long>(before));
    std::vector<std::string> expected = {"AT", "ATE0"};
    expected.insert(expected.end(), c.wire.begin(), c.wire.end());
    EXPECT_EQ(wire, expected);
    if (c.taken[0] == '\0') {
      EXPECT_EQ(opened, MODEM_OPEN_SYSTEM_ERROR);
      std::vector<std::string> log = Log();
      // Starts at logBefore because earlier cases did log a successful switch-on.
      for (size_t i = logBefore; i < log.size(); i++) {
        EXPECT_EQ(log[i].find("Caller ID switched on"), std::string::npos) << log[i];
      }
      // A failed open has already closed the port, so Modem_Close is skipped.
      continue;
    }
    ASSERT_EQ(opened, MODEM_OPEN_OK);
    EXPECT_TRUE(Logged(std::string("Caller ID switched on with ") + c.taken + "."));
    EXPECT_EQ(CallerIdInitCommand(c.configured), std::string(c.taken));
    // The re-initialisation sends the spelling that worked.
    size_t sent = HostLines(sim).size();
    EXPECT_EQ(ModemReinit(&session.app), 1);
    std::vector<std::string> again = HostLines(sim);
    again.erase(again.begin(), again.begin() + static_cast<long>(sent));
    EXPECT_EQ(again, (std::vector<std::string>{"ATE0", c.taken}));
    Modem_Close(&session.app);
  }
}

TEST_F(ModemControl, NoInitCommandsIsASystemError) {
  SetInitCommands({"", "", "", "", ""});
  int fds = CountOpenFds();
  int threads = CountThreads();
  // The modem was found, so having nothing to initialise it with gives the system error and not
  // MODEM_OPEN_NO_MODEM.
  EXPECT_EQ(Modem_Open(&session.app, 3), MODEM_OPEN_SYSTEM_ERROR);
  EXPECT_EQ(HostLines(sim), std::vector<std::string>{"AT"});
  ExpectLinkClosed(fds, threads);
  EXPECT_TRUE(Logged("TestSerialDevice: A modem has been detected."));
  EXPECT_EQ(Log().back(), "Modem_Open exit, return code 1");
}

TEST_F(ModemControl, ASetPortIsTheOnlyPortTried) {
  // A working modem sits on COM1, so a fall-back to searching would succeed and show up in the
  // result and in the host count.
  MapComPorts({{1, sim.Device()}, {5, dir.File("missing")}});
  int fds = CountOpenFds();
  int threads = CountThreads();
  session.app.comPort = 5;
  EXPECT_EQ(Modem_Open(&session.app, 5), MODEM_OPEN_NO_MODEM);
  EXPECT_EQ(sim.Count("host"), 0);
  ExpectLinkClosed(fds, threads);
  EXPECT_EQ(session.app.comPort, 5);
  // Return code 2 is ENOENT, from the path that does not exist.
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Modem_Open: Entry", "Modem_Open: Trying COM5",
                       "OpenSerialPort: CreateFile failed for COM5, return code 2",
                       "Modem_Open exit, return code 3"}));
}

TEST_F(ModemControl, TheSearchBeginsAtCom2ForMinusOneAndAtCom1Otherwise) {
  struct Case {
    int setting;
    int found;
  } cases[] = {{-1, 2}, {0, 1}, {-2, 1}};
  // The second simulator gets a directory of its own, apart from the first one's files.
  TempDir other;
  ModemSim second(other.path());
  ASSERT_TRUE(second.Running());
  MapComPorts({{1, sim.Device()}, {2, second.Device()}});
  for (const Case& c : cases) {
    // Both modems are counted around each open: the one found must have seen exactly one new AT
    // and the other none.
    int before1 = sim.Count("host", "AT");
    int before2 = second.Count("host", "AT");
    ASSERT_EQ(Modem_Open(&session.app, c.setting), MODEM_OPEN_OK) << c.setting;
    EXPECT_EQ(session.app.comPort, c.found) << c.setting;
    EXPECT_EQ(sim.Count("host", "AT") - before1, c.found == 1 ? 1 : 0) << c.setting;
    EXPECT_EQ(second.Count("host", "AT") - before2, c.found == 2 ? 1 : 0) << c.setting;
    Modem_Close(&session.app);
    // The init commands left echo off; both modems go back to echoing so that each case starts
    // alike.
    ASSERT_EQ(sim.Command("set echo on"), "ok");
    ASSERT_EQ(second.Command("set echo on"), "ok");
  }
  int triedCom1 = 0;
  for (const std::string& l : Log()) triedCom1 += l == "Modem_Open: Trying COM1";
  // Settings 0 and -2 each try COM1 once, which makes two; a third would come from the -1 case.
  EXPECT_EQ(triedCom1, 2) << "never for -1";
}

TEST_F(ModemControl, ASearchWithoutAModemEndsAfterCom10) {
  // COM7 opens and answers, but never "OK": the search passes over it and
  // remembers it as the last port that could be opened.
  ASSERT_EQ(sim.Command("reject AT"), "ok");
  MapComPorts({{7, sim.Device()}});
  struct Case {
    int setting;
    int first;
  } cases[] = {{-1, 2}, {0, 1}, {-5, 1}};
  for (const Case& c : cases) {
    // Empties the log, so that Log() below holds this search alone.
    WriteFileBytes(dir.File("vexor_log.txt"), "");
    session.app.comPort = c.setting;
    int fds = CountOpenFds();
    int threads = CountThreads();
    EXPECT_EQ(Modem_Open(&session.app, c.setting), MODEM_OPEN_NO_MODEM) << c.setting;
    ExpectLinkClosed(fds, threads);
    // A failed search still changes comPort, here from the setting to 7, whereas a failed open of
    // a set port leaves it as it was.
    EXPECT_EQ(session.app.comPort, 7) << c.setting;

    std::vector<std::string> log = Log();
    std::vector<std::string> tried;
    std::vector<std::string> expected;
    // Setting -1 expects COM2 to COM10, nine ports; the others expect COM1 to COM10, ten ports.
    for (int port = c.first; port <= 10; port++) expected.push_back(std::to_string(port));
    // Zero stands for "not found" here. That works because the first log line is the entry
    // message, so neither line looked for can be at index 0.
    size_t tracedAt = 0;
    size_t com8At = 0;
    for (size_t i = 0; i < log.size(); i++) {
      const std::string prefix = "Modem_Open: Trying COM";
      if (log[i].rfind(prefix, 0) == 0) tried.push_back(log[i].substr(prefix.size()));
      if (log[i] == "Modem_Open: Trying COM8") com8At = i;
      if (tracedAt == 0 && log[i].rfind("TraceTableDump: Tx = AT", 0) == 0) tracedAt = i;
    }
    EXPECT_EQ(tried, expected) << c.setting;
    EXPECT_TRUE(tracedAt > 0 && tracedAt < com8At) << "COM7's trace before COM8 is tried";
    EXPECT_EQ(log.back(), "Modem_Open exit, return code 3");
  }
  // Three searches with two probes of COM7 each make six.
  EXPECT_EQ(sim.Count("host", "AT"), 6) << "two tries on each search";
}

TEST_F(ModemControl, TheSecondAtCanStillFindTheModem) {
  // The reply applies to one command, so the second probe gets the modem's normal OK.
  ASSERT_EQ(sim.Command("reply ERROR"), "ok");  // the first "AT" only
  ASSERT_EQ(Modem_Open(&session.app, 3), MODEM_OPEN_OK);
  EXPECT_EQ(HostLines(sim), (std::vector<std::string>{"AT", "AT", "ATE0", "ATH0", "AT#CID=1"}));
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 5),
            (std::vector<std::string>{"Modem_Open: Entry", "Modem_Open: Trying COM3",
                                      "ModemCmdRsp: AT response not recognized, ERROR.",
                                      "TestSerialDevice: A modem has been detected.",
                                      "Modem_Open exit, return code 0"}));
  Modem_Close(&session.app);
}

TEST_F(ModemControl, EventsThatCannotBeMadeAreASystemError) {
  // A lambda without captures can be stored as a plain function pointer, but it cannot reach a
  // local variable; hence a static, set to zero by hand in case the test is repeated in one
  // process.
  static int calls;
  calls = 0;
  // First round: event creation fails at the first call.
  PlatSys().eventfd = [](unsigned, int) -> int {
    errno = EMFILE;
    return -1;
  };
  EXPECT_EQ(Modem_Open(&session.app, 3), MODEM_OPEN_SYSTEM_ERROR);
  PlatSys().eventfd = [](unsigned value, int flags) -> int {
    // Second round: calls is 0 on the first call, which goes to the real eventfd, and 1 on the
    // second, which fails. One event then exists and has to be released.
    if (calls++ == 1) {
      errno = ENFILE;
      return -1;
    }
    return ::eventfd(value, flags);
  };
  int fds = CountOpenFds();
  EXPECT_EQ(Modem_Open(&session.app, 3), MODEM_OPEN_SYSTEM_ERROR);
  EXPECT_EQ(session.app.writeEvent, nullptr) << "the first event is released on the way out";
  EXPECT_EQ(CountOpenFds(), fds);
  EXPECT_EQ(sim.Count("host"), 0);
  // The bracketed number tells which event failed, (3) for the first and (4) for the second. The
  // return codes are the errno values set above, 24 for EMFILE and 23 for ENFILE.
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Modem_Open: Entry", "createDllResources: CreateEvent failed (3), return code 24",
                       "Modem_Open exit, return code 1", "Modem_Open: Entry",
                       "createDllResources: CreateEvent failed (4), return code 23",
                       "Modem_Open exit, return code 1"}));
}

TEST_F(ModemControl, ModemCommandDoesNotWaitAndItsReplyIsQueued) {
  OpenLink(3);
  // The delay keeps the answer away long enough for the empty queue below to mean something.
  ASSERT_EQ(sim.Command("set delay 300"), "ok");
  EXPECT_EQ(ModemCommand(&session.app, "ATH1"), 1);
  EXPECT_EQ(QueCount(), 0) << "returned before the modem answered";
  ASSERT_TRUE(sim.WaitFor("hook", "off", 2000));
  char line[kQueueLineMax + 1];
  long long deadline = PlatMonotonicMs() + 2000;
  std::vector<std::string> got;
  // Stops at two lines or after two seconds, so a lost reply fails the comparison and does not
  // hang the test.
  while (got.size() < 2 && PlatMonotonicMs() < deadline) {
    if (QueGet(line)) got.push_back(line);
    PlatSleepMs(10);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"ATH1", "OK"}));
}

TEST_F(ModemControl, ReinitSendsEachCommandUntilOneFails) {
  OpenLink(3);
  ASSERT_EQ(sim.Command("set echo off"), "ok");
  EXPECT_EQ(ModemReinit(&session.app), 1);
  // OpenLink sends no commands itself, so the list holds just what ModemReinit sent; the two blank
  // slots put nothing on the wire.
  EXPECT_EQ(HostLines(sim), (std::vector<std::string>{"ATE0", "ATH0", "AT#CID=1"}));
  ASSERT_EQ(sim.Command("reject ATH0"), "ok");
  EXPECT_EQ(ModemReinit(&session.app), 0);
  EXPECT_EQ(sim.Count("host", "AT#CID=1"), 1) << "nothing after the failed one";
  SetInitCommands({"", "", "", "", ""});
  EXPECT_EQ(ModemReinit(&session.app), 0) << "nothing to confirm is no success";
  // Three commands from the first call, ATE0 and ATH0 from the second, none from the third.
  EXPECT_EQ(sim.Count("host"), 5);
}

TEST_F(ModemControl, NoReplyTimesOutAfterTwoHundredPolls) {
  OpenLink(3);
  ASSERT_EQ(sim.Command("silent on"), "ok");
  // Nothing can come, so each poll's 50 ms may pass on the clock alone.
  PlatSleepAdvancesClock(true);
  long long started = PlatMonotonicMs();
  EXPECT_EQ(ModemCmdRsp(&session.app, "ATE0"), 0);
  long long waited = PlatMonotonicMs() - started;
  // 200 polls of 50 ms are 10000 ms; the bound leaves two polls of slack.
  EXPECT_GE(waited, 9900);
  EXPECT_EQ(Log(), std::vector<std::string>{"ModemCmdRsp: Timed out waiting for OK response"});
}

TEST_F(ModemControl, NoModemOnTheSetPort) {
  ASSERT_EQ(sim.Command("silent on"), "ok");
  int fds = CountOpenFds();
  int threads = CountThreads();
  PlatSleepAdvancesClock(true);  // a silent modem: both waits run out on the clock
  EXPECT_EQ(Modem_Open(&session.app, 3), MODEM_OPEN_NO_MODEM);
  ExpectLinkClosed(fds, threads);
  // The simulator records what it read in its own time.
  ASSERT_TRUE(sim.WaitFor("host", "AT", 5000, 2));
  EXPECT_EQ(HostLines(sim), (std::vector<std::string>{"AT", "AT"}));
  // There is a Tx trace but no Rx trace, as the silent modem sent nothing back, not even an echo.
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Modem_Open: Entry", "Modem_Open: Trying COM3",
                       "ModemCmdRsp: Timed out waiting for OK response",
                       "ModemCmdRsp: Timed out waiting for OK response",
                       "TraceTableDump: Tx = ATx'0D'ATx'0D'", "Modem_Open exit, return code 3"}));
}

// The cases below wait for the real 10-second reply time-out, for replies or
// an unplug that come from another thread or process in real time; CTest
// runs them side by side.

TEST_F(ModemControl, EachEchoGivesAFreshAllowance) {
  OpenLink(3);
  ASSERT_EQ(sim.Command("silent on"), "ok");
  // The echo comes after 8 s and the OK 8 s after that: 16 s in all, more
  // than one allowance, less than two.
  std::thread modem([this] {
    PlatSleepMs(8000);
    // The doubled backslash sends the two characters \r in the control command, and the simulator
    // turns them into a carriage return.
    sim.Command("raw ATE0\\r");
    PlatSleepMs(8000);
    sim.Command("raw \\r\\nOK\\r\\n");
  });
  // Without a fresh start at the echo, the wait would end at 10 s, six seconds before the OK.
  // EXPECT is used so that a failure still reaches the join; destroying a running std::thread ends
  // the process.
  EXPECT_EQ(ModemCmdRsp(&session.app, "ATE0"), 1);
  modem.join();
  EXPECT_TRUE(Log().empty());
}

TEST_F(ModemControl, TheSearchPassesOverPortsWithoutAModem) {
  TempDir other;
  ModemSim quiet(other.path());
  ASSERT_TRUE(quiet.Running());
  ASSERT_EQ(quiet.Command("silent on"), "ok");
  std::string plainFile = dir.File("plain");
  WriteFileBytes(plainFile, "");
  // Each port before COM4 fails in its own way: no such path, a file that is no terminal (return
  // code 25, ENOTTY), and a modem that never answers. COM5 leads to the same modem as COM4, so the
  // check for 4 shows that the search stops at the first one found.
  MapComPorts({{1, dir.File("missing")}, {2, plainFile}, {3, quiet.Device()}, {4, sim.Device()},
               {5, sim.Device()}});
  int fds = CountOpenFds();
  int threads = CountThreads();
  ASSERT_EQ(Modem_Open(&session.app, 0), MODEM_OPEN_OK);
  EXPECT_EQ(session.app.comPort, 4);
  Modem_Close(&session.app);
  ExpectLinkClosed(fds, threads);
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 12),
            (std::vector<std::string>{
                "Modem_Open: Entry", "Modem_Open: Trying COM1",
                "OpenSerialPort: CreateFile failed for COM1, return code 2",
                "Modem_Open: Trying COM2",
                "OpenSerialPort: GetCommState failed for COM2, return code 25",
                "Modem_Open: Trying COM3", "ModemCmdRsp: Timed out waiting for OK response",
                "ModemCmdRsp: Timed out waiting for OK response",
                "TraceTableDump: Tx = ATx'0D'ATx'0D'", "Modem_Open: Trying COM4",
                "TestSerialDevice: A modem has been detected.", "Modem_Open exit, return code 0"}));
}

TEST_F(ModemControl, UnpluggedWhileWaitingForAReply) {
  OpenLink(3);
  ASSERT_EQ(sim.Command("silent on"), "ok");
  std::thread unplug([this] {
    // One second puts the unplugging inside the ten-second reply wait.
    PlatSleepMs(1000);
    sim.Command("vanish");
  });
  EXPECT_EQ(ModemCmdRsp(&session.app, "AT+VCID=1"), 0);
  unplug.join();
  // The receive thread ended by itself on the read error and cleared its pointer, leaving EIO (5)
  // as the reason. The port and events stay until Modem_Close.
  EXPECT_EQ(session.app.rxThread.load(), nullptr);
  EXPECT_EQ(session.app.rxEndError, EIO);
  EXPECT_EQ(session.app.rxFailed, 1);
  EXPECT_EQ(ModemCommand(&session.app, "ATH1"), 0) << "sends fail, quietly";
  EXPECT_EQ(Log(), (std::vector<std::string>{"CommRxDataThread: ReadFile failed, return code 5",
                                             "ModemCmdRsp: Timed out waiting for OK response"}));
  int fds = CountOpenFds();
  int threads = CountThreads();
  Modem_Close(&session.app);
  EXPECT_EQ(CountOpenFds(), fds - 3) << "the device and both events";
  // The same count before and after, because the receive thread was already gone when the first
  // was taken.
  EXPECT_EQ(CountThreads(), threads);
}

}  // namespace
