// The modem simulator as the program sees it through its own serial port.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "base/app_context.h"
#include "modem/line_queue.h"
#include "modem/modem.h"
#include "modem/serial_port.h"
#include "modem/serial_trace.h"
#include "platform/clock.h"
#include "support/modemsim_fixture.h"
#include "support/serial_link_fixture.h"
#include "support/temp_dir.h"

namespace {

// Opens the port without running any init commands, so each test starts from the simulator's own
// settings, with echo on and caller ID off.
class ModemSimulator : public SerialLinkTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SerialLinkTest::SetUp());
    ASSERT_TRUE(sim.Running());
    // The mapping has to come before OpenLink, which looks up COM3 through it.
    MapComPorts({{3, sim.Device()}});
    OpenLink(3);
  }
  // ASSERT needs a function returning void, and a failure leaves only this helper: the test is
  // marked failed but goes on.
  void Set(const std::string& setting) { ASSERT_EQ(sim.Command("set " + setting), "ok") << setting; }
  // Lines queued within forMs.
  static std::vector<std::string> Lines(int forMs) {
    std::vector<std::string> lines;
    // Listens for the whole time even when the expected lines are already in, so that surplus
    // lines are caught as well as missing ones.
    long long end = PlatMonotonicMs() + forMs;
    while (PlatMonotonicMs() < end) {
      for (const std::string& line : Queued()) lines.push_back(line);
      PlatSleepMs(10);
    }
    return lines;
  }
  ModemSim sim{dir.path(), dir.path() + "/modem"};
};

TEST_F(ModemSimulator, ARingCarriesTheCallerIdBlockAndRepeats) {
  ASSERT_EQ(ModemCmdRsp(&session.app, "AT#CID=1"), 1);
  Set("rings 3");
  Set("interval 500");
  Set("ciddelay 100");
  Set("date 0321");
  Set("time 1405");
  ASSERT_EQ(sim.Command("ring 4165551234 SMITH JOHN"), "ok ringing call 1");
  // Rings fall at about 0, 500 and 1000 ms and the caller-ID block at 100 ms, so 1400 ms takes in
  // all three rings.
  EXPECT_EQ(Lines(1400), (std::vector<std::string>{"RING", "DATE = 0321", "TIME = 1405",
                                                   "NMBR = 4165551234", "NAME = SMITH JOHN",
                                                   "RING", "RING"}));
  ASSERT_TRUE(sim.WaitFor("call", "unanswered after 3 rings", 2000));
  EXPECT_EQ(sim.Count("ring"), 3);
  std::vector<SimRecord> rings = sim.Find("ring");
  // The interval is 500 ms; 50 ms are allowed for jitter.
  EXPECT_GE(rings[2].ms - rings[1].ms, 450);
  std::string raw;
  for (const SimRecord& r : sim.Find("modem")) raw += r.text + "|";
  // The leading OK answers AT#CID=1. Echoes are recorded under a kind of their own and blank lines
  // do not appear, so neither shows here.
  EXPECT_EQ(raw, "OK|RING|DATE = 0321|TIME = 1405|NMBR = 4165551234|NAME = SMITH JOHN|RING|RING|");

  // On the wire the block has a blank line before and after it.
  CloseSerialPort(&session.app);
  TraceFlush(&session.app);
  std::string rx = TraceOf("Rx");
  EXPECT_NE(rx.find("RINGx'0D'x'0A'x'0D'x'0A'DATE = 0321x'0D'x'0A'TIME"), std::string::npos) << rx;
  // Three CR LF pairs follow the name: the end of its line, the blank line after the block, and
  // the one that comes before RING.
  EXPECT_NE(rx.find("SMITH JOHNx'0D'x'0A'x'0D'x'0A'x'0D'x'0A'RINGx'0D'x'0A'"), std::string::npos)
      << rx;
}

TEST_F(ModemSimulator, CallVariants) {
  // Settings last from one case to the next. The two cases with no settings rely on "style spaced"
  // from the second, and the last has to put the number key back to NMBR before it turns caller ID
  // off. A ring without a name gives no NAME line.
  struct Case {
    std::vector<std::string> settings;
    std::string ring;
    std::vector<std::string> lines;
  } cases[] = {
      {{"style tight"}, "ring 4165551234 SMITH JOHN",
       {"RING", "DATE=0321", "TIME=1405", "NMBR=4165551234", "NAME=SMITH JOHN"}},
      {{"style spaced"}, "ring 4165551234", {"RING", "DATE = 0321", "TIME = 1405", "NMBR = 4165551234"}},
      {{}, "ring P", {"RING", "DATE = 0321", "TIME = 1405", "NMBR = P"}},
      {{}, "ring O", {"RING", "DATE = 0321", "TIME = 1405", "NMBR = O"}},
      {{"numberkey DDN"}, "ring 5551234", {"RING", "DATE = 0321", "TIME = 1405", "DDN = 5551234"}},
      {{"numberkey NMBR", "cid off"}, "ring 4165551234 SMITH JOHN", {"RING"}},
  };
  Set("cid on");
  // One ring per call, so that no later RING falls into the next case's lines.
  Set("rings 1");
  Set("ciddelay 50");
  Set("date 0321");
  Set("time 1405");
  for (const Case& c : cases) {
    for (const std::string& s : c.settings) Set(s);
    ASSERT_EQ(sim.Command(c.ring).rfind("ok", 0), 0u) << c.ring;
    EXPECT_EQ(Lines(400), c.lines) << c.ring;
  }
}

TEST_F(ModemSimulator, ALateNameComesOnItsOwn) {
  Set("cid on");
  Set("rings 1");
  Set("ciddelay 0");
  Set("namedelay 600");
  ASSERT_EQ(sim.Command("ring 4165551234 SMITH JOHN"), "ok ringing call 1");
  ASSERT_TRUE(sim.WaitFor("modem", "NAME = SMITH JOHN", 3000));
  SimRecord number = sim.Last("modem", "NMBR = 4165551234");
  SimRecord name = sim.Last("modem", "NAME = SMITH JOHN");
  // The name is due 600 ms after the number; 10 ms are left for timing and rounding.
  EXPECT_GE(name.ms - number.ms, 590);
}

TEST_F(ModemSimulator, GoingOffHookEndsTheRinging) {
  Set("cid on");
  Set("rings 10");
  Set("interval 300");
  Set("ciddelay 50");
  ASSERT_EQ(sim.Command("ring 4165551234 SMITH JOHN"), "ok ringing call 1");
  ASSERT_TRUE(sim.WaitFor("modem", "NAME = SMITH JOHN", 2000));
  ASSERT_TRUE(sim.WaitFor("ring", "2", 2000));
  EXPECT_EQ(ModemCommand(&session.app, "ATH1"), 1);
  ASSERT_TRUE(sim.WaitFor("hook", "off", 2000));
  int heard = sim.Count("ring");
  // 800 ms spans more than two 300 ms intervals, so ringing that had not stopped would raise the
  // count.
  PlatSleepMs(800);
  EXPECT_EQ(sim.Count("ring"), heard) << "no RING after the answer";
  EXPECT_EQ(sim.Count("call", "answered after " + std::to_string(heard) + " rings"), 1);
  // Compares sequence numbers and not times, as two records may share a millisecond.
  EXPECT_GT(sim.Last("host", "ATH1").seq, sim.Last("modem", "NAME = SMITH JOHN").seq);
  EXPECT_EQ(ModemCommand(&session.app, "ATH0"), 1);
  ASSERT_TRUE(sim.WaitFor("hook", "on", 2000));
  EXPECT_EQ(sim.Command("status").rfind("ok hook=on", 0), 0u);
}

// What was written to the device before a barrier is in the transcript when
// the barrier returns, however soon after the write it is asked for.
TEST_F(ModemSimulator, ABarrierFindsEveryCommandWrittenBeforeIt) {
  for (int n = 1; n <= 20; n++) {
    const char* command = n % 2 ? "ATH1" : "ATH0";
    ASSERT_EQ(ModemCommand(&session.app, command), 1);
    ASSERT_TRUE(sim.Barrier());
    // Odd rounds send ATH1 and even ones ATH0, so the two counts add up to n only if no command is
    // still on its way.
    EXPECT_EQ(sim.Count("host", "ATH1") + sim.Count("host", "ATH0"), n) << command;
    EXPECT_EQ(sim.Last("host").text, command);
  }
}

// Records are ordered by their line in the transcript: two in the same
// millisecond still come in the order they were written.
TEST(ModemSimTranscript, RecordsAreNumberedByTheirLine) {
  // The line without a blank is dropped but still uses up number 2, so the records are numbered 0,
  // 1, 3 and 4. A line with a kind and nothing after it gives an empty text.
  std::vector<SimRecord> records =
      ParseTranscript("500 host ATH0\n500 host AT#CID=1\nnoblank\n501 ring 1\n502 hook\n");
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].text, "ATH0");
  EXPECT_EQ(records[1].text, "AT#CID=1");
  EXPECT_EQ(records[0].ms, records[1].ms);
  EXPECT_LT(records[0].seq, records[1].seq);
  std::vector<long long> seqs;
  for (const SimRecord& r : records) seqs.push_back(r.seq);
  EXPECT_EQ(seqs, (std::vector<long long>{0, 1, 3, 4}));
  EXPECT_EQ(records[2].kind, "ring");
  EXPECT_EQ(records[2].text, "1");
  EXPECT_EQ(records[3].kind, "hook");
  EXPECT_EQ(records[3].text, "");
}

TEST_F(ModemSimulator, HayesCommands) {
  // The order matters, as each command changes the modem for those after it. AT+VCID=1 is why
  // AT#CID? answers 1, and ATE0 is why ATH1 and ATZ come back without an echo.
  struct Case {
    const char* command;
    std::vector<std::string> lines;
  } cases[] = {
      {"at", {"at", "OK"}},  // the echo is the command's own bytes
      {"ATI0", {"ATI0", "MODEMSIM caller-ID modem simulator",
                "Version 1.0, caller ID formats: DATE/TIME/NMBR/NAME", "OK"}},
      {"ATQ0V1X4", {"ATQ0V1X4", "OK"}},
      {"ATW9", {"ATW9", "ERROR"}},
      {"AT+VCID=1", {"AT+VCID=1", "OK"}},
      {"AT#CID?", {"AT#CID?", "1", "OK"}},
      {"ATE0", {"ATE0", "OK"}},
      {"ATH1", {"OK"}},
      {"ATZ", {"OK"}},
      {"AT", {"AT", "OK"}},  // ATZ put the echo back on
      {"hello", {"hello"}},   // not a command: echoed, not answered
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ModemCommand(&session.app, c.command), 1);
    EXPECT_EQ(Lines(250), c.lines) << c.command;
  }
  // ATZ reset everything at once: on hook, echo on, and caller ID off although AT+VCID=1 had
  // turned it on.
  EXPECT_EQ(sim.Command("status").rfind("ok hook=on echo=on cid=off", 0), 0u);
  std::vector<SimRecord> hooks = sim.Find("hook");
  // One record from ATH1 going off hook and one from ATZ going back on; the other commands leave
  // the hook alone.
  ASSERT_EQ(hooks.size(), 2u);
  EXPECT_EQ(hooks[0].text, "off");
  EXPECT_EQ(hooks[1].text, "on");
}

TEST_F(ModemSimulator, ControlFromTheCommandLineAndTheLinkGoesWithTheModem) {
  std::string tell = std::string(VEXOR_BINARY_DIR) + "/vexor-modemsim --tell " + sim.SocketPath();
  auto run = [](const std::string& command, std::string* out) {
    // popen reads only standard output, so the "error" text checked below must be printed there.
    // pclose waits for the program and yields its status; -1 marks a program that could not be
    // started.
    FILE* p = popen(command.c_str(), "r");
    char buffer[256];
    out->clear();
    while (p && fgets(buffer, sizeof buffer, p)) *out += buffer;
    return p ? WEXITSTATUS(pclose(p)) : -1;
  };
  std::string out;
  EXPECT_EQ(run(tell + " send HELLO THERE", &out), 0);
  EXPECT_EQ(out, "ok\n");
  EXPECT_EQ(Lines(200), std::vector<std::string>{"HELLO THERE"});
  EXPECT_EQ(run(tell + " frobnicate", &out), 1);
  EXPECT_EQ(out.rfind("error", 0), 0u);

  // Taken after the line was sent, so it is an upper bound for the stamp. The simulator is another
  // process, but the monotonic clock is shared by the whole system.
  long long now = PlatMonotonicMs();
  SimRecord sent = sim.Last("modem", "HELLO THERE");
  EXPECT_LE(sent.ms, now);
  EXPECT_GE(sent.ms, now - 5000) << "stamped with the monotonic clock";

  struct stat st;
  // lstat does not follow links, so even a leftover link to a vanished terminal would count as a
  // device still there.
  EXPECT_EQ(lstat(sim.Device().c_str(), &st), 0);
  EXPECT_EQ(sim.Command("vanish"), "ok");
  ASSERT_TRUE(sim.WaitFor("vanish", sim.PtsPath(), 2000));
  EXPECT_NE(lstat(sim.Device().c_str(), &st), 0) << "an unplugged modem leaves no device behind";
}

}  // namespace
