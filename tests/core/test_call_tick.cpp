#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "base/app_context.h"
#include "base/call_events.h"
#include "base/session.h"
#include "calllog/call_log.h"
#include "lists/list_files.h"
#include "modem/line_queue.h"
#include "platform/clock.h"
#include "screening/call_tick.h"
#include "screening/caller_id_watch.h"
#include "support/recording_front_end.h"
#include "support/temp_dir.h"

namespace {

// An offline program with a friend, a blocked number and the call log
// writer running, the way start-up leaves it; the tick is driven by hand.
class CallTickOffline : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    PlatClockPin(1711029900);  // 21 March 2024, 14:05:00
    // A call's lines are queued before the tick that takes them, so the
    // half-second hold for a late name finds what a real one would: the
    // test's wait for its deadline moves the monotonic clock instead of
    // sleeping, and so would any sleep of the tick itself.
    PlatSleepAdvancesClock(true);
    CallTickReset(session);
    UseDataFolder(session, dir.path());
    std::strcpy(session.app.answerCmd, "ATH1");
    std::strcpy(session.app.hangupCmd, "ATH0");
    std::strcpy(session.app.initCmds[0], "ATE0");
    session.offline = 1;
    WriteFileBytes(dir.File("block_numbers.txt"), "4165550000  01/02/20  TELEMARKETER\r\n");
    WriteFileBytes(dir.File("friend_numbers.txt"), "9055551111  01/02/20  MOM\r\n");
    WriteFileBytes(dir.File("block_names.txt"), "");
    SetFrontEnd(&ui);
    OpenLists(session);
    ASSERT_EQ(CallLogInit(session.app.dataFolder), 1);
    ASSERT_EQ(QueueInit(), 1);
  }
  void TearDown() override {
    CallLogTerm();
    CloseLists(session);
    QueTerm();
    SetFrontEnd(nullptr);
    PlatSleepAdvancesClock(false);
    PlatClockUnpin();
  }

  void Queue(std::initializer_list<const char*> lines) {
    for (const char* line : lines) ASSERT_EQ(QueAdd(line), 1) << line;
  }
  // The list lines without their "[HH:MM:SS] " time stamp where they have one.
  std::vector<std::string> ListTexts() {
    std::vector<std::string> texts;
    for (const std::string& line : ui.Lines()) {
      texts.push_back(line.rfind("[", 0) == 0 ? line.substr(11) : line);
    }
    return texts;
  }
  // The program's own lines (logged, time-stamped), without the call lines
  // the writer adds from its thread, whose place among them varies.
  std::vector<std::string> Logged() {
    std::vector<std::string> texts;
    for (const std::string& line : ui.Lines()) {
      if (line.rfind("[", 0) == 0) texts.push_back(line.substr(11));
    }
    return texts;
  }
  void BlockNames(const char* names) {
    WriteFileBytes(dir.File("block_names.txt"), names);
    CloseLists(session);
    OpenLists(session);
  }
  std::string CallLog() { return ReadFileBytes(dir.File("call_log.txt")); }
  // The writer thread appends in the background; wait for its lines.
  std::string CallLogWhenLines(size_t lines) {
    for (int i = 0; i < 200; i++) {
      std::string log = CallLog();
      size_t count = 0;
      for (char c : log) count += c == '\n';
      if (count >= lines) return log;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return CallLog();
  }
  // One tick as the window runs it when no further line comes: a call held
  // for its late name is completed at its deadline.
  void Tick() {
    CallTick(session);
    WaitOutTheHold();
  }
  void Ticks(int n) {
    for (int i = 0; i < n; i++) Tick();
  }
  // The deadline timer of the window, the wait moving the clock.
  void WaitOutTheHold() {
    for (long long deadline; (deadline = CallTickHoldDeadline(session)) >= 0;) {
      PlatSleepMs(static_cast<int>(deadline - PlatMonotonicMs()));
      CallTickTakeLines(session);
    }
  }

  // The test's own run, offline.
  Session session{};
  TempDir dir;
  RecordingFrontEnd ui;
};

const std::string kBlanks16(16, ' ');

TEST_F(CallTickOffline, OneTickTakesAWholeCall) {
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 4165551234", "NAME = SMITH JOHN"});
  Tick();
  std::string line = "4165551234" + kBlanks16 + "03/21/24  14:05  SMITH JOHN";
  EXPECT_EQ(CallLogWhenLines(1), line + "\r\n");
  std::vector<std::string> texts = ListTexts();
  ASSERT_GE(texts.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
            (std::vector<std::string>{"DATE = 0321", "TIME = 1405", "NMBR = 4165551234",
                                      "NAME = SMITH JOHN"}));
  EXPECT_EQ(texts.back(), line);
  EXPECT_EQ(ui.tips, std::vector<std::string>{"Vexor: 1 call"});
  EXPECT_EQ(session.app.callCount, 1);
  EXPECT_EQ(session.hangupCountdown, -1);
  EXPECT_EQ(session.currentCall.number[0], '\0');
}

TEST_F(CallTickOffline, ACallWithoutANameWaitsHalfASecondThenGoesOn) {
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 4165551234"});
  long long start = PlatMonotonicMs();
  Tick();
  EXPECT_GE(PlatMonotonicMs() - start, 500);
  EXPECT_EQ(CallLogWhenLines(1), "4165551234" + kBlanks16 + "03/21/24  14:05  \r\n");
}

TEST_F(CallTickOffline, ALateNameJoinsTheNextCallUnlessItBringsItsOwn) {
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 4165551234"});
  Tick();
  Queue({"NAME = LATE NAME"});
  Tick();
  Queue({"DATE = 0322", "TIME = 0900", "NMBR = 6135550000"});
  Tick();
  Queue({"NAME = STALE", "DATE = 0323", "NAME = OWN NAME", "TIME = 1000", "NMBR = 6135550001"});
  Tick();
  std::string log = CallLogWhenLines(3);
  EXPECT_EQ(log,
            "4165551234" + kBlanks16 + "03/21/24  14:05  \r\n" +
            "6135550000" + kBlanks16 + "03/22/24  09:00  LATE NAME\r\n" +
            "6135550001" + kBlanks16 + "03/23/24  10:00  OWN NAME\r\n");
  EXPECT_EQ(ui.tips, (std::vector<std::string>{"Vexor: 1 call", "Vexor: 2 calls",
                                               "Vexor: 3 calls"}));
}

// Modems send the name last. A late name held over from the call before must
// not complete the next call at its number: the call's own trailing NAME line
// replaces it, so each caller is logged and screened under their own name.
TEST_F(CallTickOffline, AHeldOverNameGivesWayToTheCallsOwnTrailingName) {
  WriteFileBytes(dir.File("block_names.txt"), "CARD SERVICES\r\n");
  CloseLists(session);
  OpenLists(session);
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 4165551234"});
  Tick();
  Queue({"NAME = LATE NAME"});
  Tick();
  Queue({"DATE = 0322", "TIME = 0900", "NMBR = 6135550000", "NAME = CARD SERVICES"});
  long long start = PlatMonotonicMs();
  Tick();
  // Its own NAME was already there: taken at once, no hold waited out.
  EXPECT_LT(PlatMonotonicMs() - start, 100);
  EXPECT_EQ(session.hangupCountdown, 10);
  Queue({"DATE = 0322", "TIME = 0901", "NMBR = 6135550001", "NAME = ANNA"});
  Tick();
  EXPECT_EQ(session.hangupCountdown, 9);  // ANNA rings: not answered again
  EXPECT_EQ(CallLogWhenLines(3),
            "4165551234" + kBlanks16 + "03/21/24  14:05  \r\n" +
            "6135550000" + kBlanks16 + "03/22/24  09:00  CARD SERVICES\r\n" +
            "6135550001" + kBlanks16 + "03/22/24  09:01  ANNA\r\n");
  EXPECT_EQ(session.currentCall.name[0], '\0');
}

// Blocks as an IAX software modem sends them: no blanks around "=", the
// name before the number, a withheld number as "NMBR=", an absent name as
// "NAME=", lines of its own after the number, and RING right after. A
// withheld number completes the call; the nameless caller after it is
// logged and screened under no one else's name.
TEST_F(CallTickOffline, WithheldNumberAndNamelessCallerAsAnIaxModemSendsThem) {
  BlockNames("CARD SERVICES\r\n");
  const std::vector<std::string> extras = {"ANID=", "USER=", "PASS=", "CDID=", "NDID="};
  Queue({"RING", "DATE=0321", "TIME=1405", "NAME=CARD SERVICES", "NMBR="});
  for (const std::string& line : extras) Queue({line.c_str()});
  Queue({"RING"});
  Tick();
  std::vector<std::string> first = {"RING", "DATE=0321", "TIME=1405", "NAME=CARD SERVICES",
                                    "NMBR=", "Blocked Name: CARD SERVICES",
                                    "Answering phone..."};
  first.insert(first.end(), extras.begin(), extras.end());
  first.push_back("RING");
  EXPECT_EQ(Logged(), first);
  EXPECT_EQ(session.hangupCountdown, 10);
  Ticks(10);
  EXPECT_EQ(Logged().back(), "Hanging up.");

  Queue({"DATE=0321", "TIME=1406", "NAME=", "NMBR=9055550177"});
  for (const std::string& line : extras) Queue({line.c_str()});
  Queue({"RING"});
  long long start = PlatMonotonicMs();
  Tick();
  // The name's one more line (ANID=) was already there: taken without a wait.
  EXPECT_LT(PlatMonotonicMs() - start, 100);
  EXPECT_EQ(session.hangupCountdown, -1);
  EXPECT_EQ(CallLogWhenLines(2), std::string(26, ' ') + "03/21/24  14:05  CARD SERVICES\r\n" +
                                     "9055550177" + kBlanks16 + "03/21/24  14:06  \r\n");
  std::vector<std::string> logged = Logged();
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "Answering phone..."), 1);
  EXPECT_EQ(ui.tips, (std::vector<std::string>{"Vexor: 1 call", "Vexor: 2 calls"}));
  EXPECT_EQ(session.currentCall.name[0], '\0');
}

// A withheld number is empty: it is on no list and has no area code, and a
// caller without a name is not one whose name is the number, with every
// global block on and an area-code file loaded.
TEST_F(CallTickOffline, WithheldNumberMatchesNoNumberRule) {
  WriteFileBytes(dir.File("areacodes.txt"), "800\t\t\tToll free\r\n900\t\t\tPremium\r\n");
  std::snprintf(session.app.areaCodePath, sizeof session.app.areaCodePath, "%s",
                dir.File("areacodes.txt").c_str());
  BlockNames("CARD SERVICES\r\n");
  session.app.hang800 = 1;
  session.app.hang900 = 1;
  session.app.nameEqNumber = 1;
  struct Case {
    std::vector<const char*> lines;
    std::vector<std::string> screening;  // logged after the call's lines
    int countdown;
  } cases[] = {
      {{"DATE=0321", "TIME=1405", "NAME=", "NMBR="}, {}, -1},
      {{"DATE = 0321", "TIME = 1405", "NMBR = "}, {}, -1},
      {{"DDN=", "DATE=0321", "TIME=1405"}, {}, -1},
      {{"DATE=0321", "TIME=1405", "NAME=PIZZA PLACE", "NMBR="}, {}, -1},
      {{"DATE=0321", "TIME=1405", "NAME=CARD SERVICES", "NMBR="},
       {"Blocked Name: CARD SERVICES", "Answering phone..."},
       10},
  };
  size_t calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    session.hangupCountdown = -1;
    size_t before = Logged().size();
    for (const char* line : c.lines) Queue({line});
    Tick();
    EXPECT_EQ(session.app.callCount, static_cast<int>(++calls));
    std::vector<std::string> expected(c.lines.begin(), c.lines.end());
    expected.insert(expected.end(), c.screening.begin(), c.screening.end());
    std::vector<std::string> logged = Logged();
    EXPECT_EQ(std::vector<std::string>(logged.begin() + static_cast<long>(before), logged.end()),
              expected);
    EXPECT_EQ(session.hangupCountdown, c.countdown);
  }
}

// Fields of a call that never completed are dropped once more than 8 s have
// passed since the last of them, with a line in the log, so they never go
// to the next caller: a block whose number line was lost, a name later than
// its call, a withheld number alone. RINGs are no fields and keep nothing.
TEST_F(CallTickOffline, FieldsOfACallThatIsOverAreDroppedAfterEightSeconds) {
  BlockNames("CARD SERVICES\r\n");
  struct Case {
    const char* what;
    std::vector<const char*> stale;
  } cases[] = {
      {"a block without its number line", {"DATE=0321", "TIME=1405", "NAME=CARD SERVICES"}},
      {"a name later than its call", {"NAME = CARD SERVICES"}},
      {"a withheld number alone", {"NMBR="}},
  };
  const std::string next = "9055550177" + kBlanks16 + "03/22/24  09:00  \r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(dir.File("call_log.txt").c_str());
    size_t before = Logged().size();
    for (const char* line : c.stale) Queue({line});
    Tick();
    PlatMonotonicAdvance(5000);
    Queue({"RING"});
    Tick();
    PlatMonotonicAdvance(3001);
    Tick();  // no line came: the fields go all the same
    std::vector<std::string> logged = Logged();
    ASSERT_EQ(logged.size(), before + c.stale.size() + 2);
    EXPECT_EQ(logged.back(), "Incomplete caller ID dropped.");
    CallRecord empty{};
    EXPECT_EQ(std::memcmp(&session.currentCall, &empty, sizeof empty), 0);

    // The next caller, nameless and with a number, is only themselves.
    Queue({"DATE=0322", "TIME=0900", "NMBR=9055550177"});
    Tick();
    EXPECT_EQ(CallLogWhenLines(1), next);
    EXPECT_EQ(session.hangupCountdown, -1);
    EXPECT_EQ(Logged().back(), "NMBR=9055550177");
  }
}

// Just under 8 s the fields are still the call's, and each field starts the
// time again: a block whose fields come 5 s apart is one call.
TEST_F(CallTickOffline, FieldsAreKeptUpToEightSecondsAfterTheLastOfThem) {
  BlockNames("CARD SERVICES\r\n");
  Queue({"DATE=0321", "TIME=1405", "NAME=CARD SERVICES"});
  Tick();
  PlatMonotonicAdvance(7900);
  Queue({"NMBR=9055550177"});
  Tick();
  EXPECT_EQ(session.hangupCountdown, 10);
  EXPECT_EQ(CallLogWhenLines(1), "9055550177" + kBlanks16 + "03/21/24  14:05  CARD SERVICES\r\n");

  Queue({"DATE=0322"});
  Tick();
  PlatMonotonicAdvance(5000);
  Queue({"TIME=0900"});
  Tick();
  PlatMonotonicAdvance(5000);
  Queue({"NMBR=6135552222", "NAME=ANNA"});
  Tick();
  EXPECT_EQ(CallLogWhenLines(2), "9055550177" + kBlanks16 + "03/21/24  14:05  CARD SERVICES\r\n" +
                                     "6135552222" + kBlanks16 + "03/22/24  09:00  ANNA\r\n");
  for (const std::string& text : Logged()) EXPECT_NE(text, "Incomplete caller ID dropped.");
}

// At close the lines already queued are taken as a tick takes them: logged,
// calls logged and screened. A blocked call is not answered (no hang-up
// would follow), and a hang-up count still pending is not counted down.
TEST_F(CallTickOffline, DrainAtCloseTakesTheQueueButAnswersNoCall) {
  session.hangupCountdown = 4;
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 4165550000", "NAME = ANYONE",
         "DATE = 0321", "TIME = 1406", "NMBR = 6135552222", "NAME = STRANGER", "RING"});
  CallTickDrain(session);
  EXPECT_EQ(Logged(), (std::vector<std::string>{
                          "DATE = 0321", "TIME = 1405", "NMBR = 4165550000", "NAME = ANYONE",
                          "Blocked Number: TELEMARKETER", "Closing, call not answered.",
                          "DATE = 0321", "TIME = 1406", "NMBR = 6135552222", "NAME = STRANGER",
                          "RING"}));
  EXPECT_EQ(CallLogWhenLines(2), "4165550000" + kBlanks16 + "03/21/24  14:05  ANYONE\r\n" +
                                     "6135552222" + kBlanks16 + "03/21/24  14:06  STRANGER\r\n");
  EXPECT_EQ(session.hangupCountdown, 4);
  EXPECT_EQ(session.app.callCount, 2);
  char line[kQueueLineMax + 1];
  EXPECT_EQ(QueGet(line), 0);
}

// A full queue is taken whole, and the drain ends even while lines keep
// coming: it takes no more than the queue can have held.
TEST_F(CallTickOffline, DrainAtCloseTakesAFullQueueAndThenStops) {
  for (int i = 0; i < kQueueSlots; i++) Queue({("LINE " + std::to_string(i)).c_str()});
  ASSERT_EQ(QueAdd("ONE TOO MANY"), 0);
  CallTickDrain(session);
  std::vector<std::string> logged = Logged();
  ASSERT_EQ(logged.size(), static_cast<size_t>(kQueueSlots));
  EXPECT_EQ(logged.back(), "LINE " + std::to_string(kQueueSlots - 1));

  for (int i = 0; i < kQueueSlots; i++) Queue({"RING"});
  std::atomic<bool> stop{false};
  std::thread chatter([&] {
    while (!stop) {
      QueAdd("RING");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  CallTickDrain(session);
  stop = true;
  chatter.join();
  EXPECT_EQ(Logged().size(), 2u * kQueueSlots);
}

TEST_F(CallTickOffline, ABlockedCallIsAnsweredAndHungUpTenTicksLater) {
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 4165550000", "NAME = ANYONE"});
  Tick();
  // The program's own lines: the writer's call line may land among them.
  std::vector<std::string> texts = Logged();
  EXPECT_EQ(texts.back(), "Answering phone...");
  EXPECT_EQ(texts[texts.size() - 2], "Blocked Number: TELEMARKETER");
  EXPECT_EQ(session.hangupCountdown, 10);
  Ticks(9);
  EXPECT_EQ(session.hangupCountdown, 1);
  EXPECT_NE(Logged().back(), "Hanging up.");
  Tick();
  EXPECT_EQ(Logged().back(), "Hanging up.");
  EXPECT_EQ(session.hangupCountdown, -1);
}

TEST_F(CallTickOffline, FriendsAndAllowedCallsAreNotAnswered) {
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 19055551111", "NAME = WHOEVER"});
  Tick();
  EXPECT_EQ(Logged().back(), "Friend:  MOM");
  EXPECT_EQ(session.hangupCountdown, -1);
  Queue({"DATE = 0321", "TIME = 1406", "NMBR = 6135552222", "NAME = STRANGER"});
  Tick();
  EXPECT_EQ(session.hangupCountdown, -1);
  for (const std::string& text : ListTexts()) EXPECT_NE(text, "Answering phone...");
}

TEST_F(CallTickOffline, UnrelatedLinesAreShownAndChangeNothing) {
  Queue({"RING", "OK", "100% %s %n"});
  Tick();
  EXPECT_EQ(ListTexts(), (std::vector<std::string>{"RING", "OK", "100% %s %n"}));
  EXPECT_EQ(session.app.callCount, 0);
  CallRecord empty{};
  EXPECT_EQ(std::memcmp(&session.currentCall, &empty, sizeof empty), 0);
}

TEST_F(CallTickOffline, EveryEighthCountedHourReinitialises) {
  for (int hour = 1; hour <= 7; hour++) ReinitTick(session);
  EXPECT_TRUE(ListTexts().empty());
  // An hour with a hang-up pending is not counted.
  session.hangupCountdown = 5;
  ReinitTick(session);
  EXPECT_TRUE(ListTexts().empty());
  session.hangupCountdown = -1;
  ReinitTick(session);
  // Offline no port is open, so the first init command fails.
  EXPECT_EQ(ListTexts(), std::vector<std::string>{"Modem initialize failed!"});
  EXPECT_EQ(session.reinitCount, 0);
}

TEST_F(CallTickOffline, ShutdownWithACallHeldOffHookHangsUp) {
  CallTickHangupNow(session);
  EXPECT_TRUE(ListTexts().empty());
  session.hangupCountdown = 4;
  CallTickHangupNow(session);
  EXPECT_EQ(ListTexts(), std::vector<std::string>{"Hanging up."});
  EXPECT_EQ(session.hangupCountdown, -1);
}

// Which line sequences are a call without caller ID: two RINGs of one call
// with no field between the first and the second, and no field before them
// in the same call. A pause of the idle time between lines begins a new call.
TEST_F(CallTickOffline, CallsWithoutCallerIdAreToldOnce) {
  const std::string notice =
      "No caller ID received: the line may lack the caller-ID service, or the modem needs "
      "another caller-ID command.";
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // "F": a field; "~": the idle pause
    bool told;
  } cases[] = {
      {"two rings", {"RING", "RING"}, true},
      {"blanks around a ring", {" RING ", "ring"}, true},
      {"the block between", {"RING", "F", "RING", "RING"}, false},
      {"the block before the first ring", {"F", "RING", "RING", "RING"}, false},
      {"a pause makes two calls of one ring", {"RING", "~", "RING"}, false},
      {"a field of the call before does not count", {"F", "~", "RING", "RING"}, true},
      {"other lines are not rings", {"RINGING", "RING", "OK"}, false},
  };
  for (const Case& c : cases) {
    CallerIdWatchReset();
    PlatMonotonicAdvance(kLineIdleAfterRingMs);
    size_t before = ListTexts().size();
    for (const std::string& line : c.lines) {
      if (line == "~") {
        PlatMonotonicAdvance(kLineIdleAfterRingMs);
      } else {
        CallerIdWatchLine(line == "F" ? "NMBR = 4165551234" : line.c_str(), line == "F");
      }
    }
    std::vector<std::string> texts = ListTexts();
    texts.erase(texts.begin(), texts.begin() + static_cast<long>(before));
    EXPECT_EQ(texts, c.told ? std::vector<std::string>{notice} : std::vector<std::string>{})
        << c.name;
  }
  // Once a run.
  CallerIdWatchReset();
  size_t before = ListTexts().size();
  for (const char* line : {"RING", "RING"}) CallerIdWatchLine(line, false);
  PlatMonotonicAdvance(kLineIdleAfterRingMs);
  for (const char* line : {"RING", "RING"}) CallerIdWatchLine(line, false);
  EXPECT_EQ(ListTexts().size(), before + 1);
}

// Offline there is no link to lose: a receive-thread failure is not told.
TEST_F(CallTickOffline, NoModemLossIsToldOffline) {
  session.app.rxEndError = 5;
  Ticks(3);
  EXPECT_TRUE(ListTexts().empty());
}

// ---- Lines screened as they arrive ----------------------------------------
//
// The window runs the line handling when a line is queued, at a held call's
// deadline, and in every tick; the tick alone counts down.

// What one sequence of lines, queued at once, gives: the program's lines,
// the call log, the tips, the countdown.
struct Outcome {
  std::vector<std::string> logged;
  std::string callLog;
  std::vector<std::string> tips;
  int countdown;
};

// Through the line handling alone the lines give exactly what the tick gives,
// line for line: blocks with and without a name, a name before the fields,
// RINGs around, two calls one right after the other.
TEST_F(CallTickOffline, TheLineHandlingGivesWhatTheTickGives) {
  BlockNames("CARD SERVICES\r\n");
  struct Case {
    const char* what;
    std::vector<const char*> lines;
    size_t calls;
  } cases[] = {
      {"a block with its name", {"DATE = 0321", "TIME = 1405", "NMBR = 4165550000", "NAME = A"}, 1},
      {"a number-only block", {"DATE = 0321", "TIME = 1405", "NMBR = 4165550000"}, 1},
      {"the name first", {"RING", "NAME=CARD SERVICES", "DATE=0321", "TIME=1405", "NMBR=6135550000",
                          "RING"}, 1},
      {"two calls in quick succession",
       {"DATE = 0321", "TIME = 1405", "NMBR = 4165550000", "NAME = A", "DATE = 0321",
        "TIME = 1405", "NMBR = 6135550000", "NAME = CARD SERVICES"}, 2},
      // The next call's DATE is the nameless call's one more line, so that
      // call never completes: the rule as it always was.
      {"a nameless call right before the next",
       {"DATE = 0321", "TIME = 1405", "NMBR = 6135550001", "DATE = 0321", "TIME = 1406",
        "NMBR = 4165550000", "NAME = B", "RING"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = [&](bool byTick) {
      CallTickReset(session);
      session.app.callCount = 0;
      ui.tips.clear();
      std::remove(dir.File("call_log.txt").c_str());
      size_t before = Logged().size();
      for (const char* line : c.lines) Queue({line});
      if (byTick) {
        Tick();
      } else {
        EXPECT_EQ(CallTickTakeLines(session), 0);
        WaitOutTheHold();
      }
      std::vector<std::string> logged = Logged();
      return Outcome{std::vector<std::string>(logged.begin() + static_cast<long>(before),
                                              logged.end()),
                     CallLogWhenLines(c.calls), ui.tips, session.hangupCountdown};
    };
    Outcome tick = run(true);
    Outcome lines = run(false);
    EXPECT_EQ(lines.logged, tick.logged);
    EXPECT_EQ(lines.callLog, tick.callLog);
    EXPECT_EQ(lines.tips, tick.tips);
    EXPECT_EQ(lines.countdown, tick.countdown);
    EXPECT_EQ(tick.tips.size(), c.calls);
  }
}

TEST_F(CallTickOffline, ALineIsScreenedBeforeAnyTick) {
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 4165550000", "NAME = ANYONE"});
  long long start = PlatMonotonicMs();
  EXPECT_EQ(CallTickTakeLines(session), 0);
  EXPECT_LT(PlatMonotonicMs() - start, 100);  // the NAME line was there: no wait
  EXPECT_EQ(CallTickHoldDeadline(session), -1);
  EXPECT_EQ(Logged().back(), "Answering phone...");
  EXPECT_EQ(session.hangupCountdown, 10);
  EXPECT_EQ(CallLogWhenLines(1), "4165550000" + kBlanks16 + "03/21/24  14:05  ANYONE\r\n");
}

// The hang-up still comes on the tenth tick after the answer, however often
// lines are taken in between, and a tick during a hold neither counts the
// held call's time nor completes it early.
TEST_F(CallTickOffline, TheCountdownIsStillExactlyTenTicks) {
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 4165550000", "NAME = ANYONE"});
  CallTickTakeLines(session);
  ASSERT_EQ(session.hangupCountdown, 10);
  for (int tick = 1; tick <= 9; tick++) {
    Queue({"RING"});
    CallTickTakeLines(session);
    CallTickTakeLines(session);
    CallTick(session);
    EXPECT_EQ(session.hangupCountdown, 10 - tick);
  }
  Queue({"DATE = 0321", "TIME = 1406", "NMBR = 6135552222"});
  CallTickTakeLines(session);
  ASSERT_GE(CallTickHoldDeadline(session), 0);
  EXPECT_NE(Logged().back(), "Hanging up.");
  CallTick(session);
  EXPECT_EQ(Logged().back(), "Hanging up.");
  EXPECT_EQ(session.hangupCountdown, -1);
  EXPECT_GE(CallTickHoldDeadline(session), 0);  // the nameless call is still held
  EXPECT_EQ(session.app.callCount, 1);
  WaitOutTheHold();
  EXPECT_EQ(session.app.callCount, 2);
}

// A call that completed without its name is held: the next line completes
// it the moment it comes, and without one it is completed 500 ms after the
// line that completed it. (The monotonic clock runs on for real beside the
// test's moves of it, so "just before" is 10 ms before.)
TEST_F(CallTickOffline, AHeldCallEndsWithItsNextLineOrAtFiveHundredMs) {
  BlockNames("CARD SERVICES\r\n");
  struct Case {
    const char* what;
    int lateMs;          // when the NAME line comes; -1: never
    const char* blocked;  // the screening line logged
    std::string callLog;
  } cases[] = {
      {"a NAME 200 ms late", 200, "Blocked Name: CARD SERVICES",
       "6135550000" + kBlanks16 + "03/21/24  14:05  CARD SERVICES\r\n"},
      {"a NAME 490 ms late", 490, "Blocked Name: CARD SERVICES",
       "6135550000" + kBlanks16 + "03/21/24  14:05  CARD SERVICES\r\n"},
      {"a number-only call", -1, "Blocked Number: TELEMARKETER",
       "4165550000" + kBlanks16 + "03/21/24  14:05  \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallTickReset(session);
    std::remove(dir.File("call_log.txt").c_str());
    int callsBefore = session.app.callCount;
    Queue({"DATE = 0321", "TIME = 1405", c.lateMs >= 0 ? "NMBR = 6135550000" : "NMBR = 4165550000"});
    long long start = PlatMonotonicMs();
    EXPECT_EQ(CallTickTakeLines(session), 0);
    EXPECT_GE(CallTickHoldDeadline(session), start + 500);
    EXPECT_LE(CallTickHoldDeadline(session), PlatMonotonicMs() + 500);
    EXPECT_LT(PlatMonotonicMs() - start, 100);  // held, not slept
    PlatMonotonicAdvance(c.lateMs >= 0 ? c.lateMs : 490);
    CallTickTakeLines(session);
    EXPECT_EQ(session.app.callCount, callsBefore);
    EXPECT_EQ(session.hangupCountdown, -1);
    if (c.lateMs >= 0) {
      Queue({"NAME = CARD SERVICES"});
    } else {
      PlatMonotonicAdvance(10);
    }
    CallTickTakeLines(session);
    EXPECT_EQ(CallTickHoldDeadline(session), -1);
    EXPECT_EQ(session.app.callCount, callsBefore + 1);
    EXPECT_EQ(session.hangupCountdown, 10);
    std::vector<std::string> logged = Logged();
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged[logged.size() - 2], c.blocked);
    EXPECT_EQ(logged.back(), "Answering phone...");
    EXPECT_EQ(CallLogWhenLines(1), c.callLog);
  }
}

// The hourly tick never takes a held call's late name for a modem reply: the
// call is completed first, and a blocked one answered keeps that hour from
// being counted, as when the tick had always finished before.
TEST_F(CallTickOffline, TheHourlyTickCompletesAHeldCallFirst) {
  session.reinitCount = 7;
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 4165550000"});
  CallTickTakeLines(session);
  ASSERT_GE(CallTickHoldDeadline(session), 0);
  ReinitTick(session);
  EXPECT_EQ(CallTickHoldDeadline(session), -1);
  EXPECT_EQ(Logged().back(), "Answering phone...");
  EXPECT_EQ(session.hangupCountdown, 10);
  EXPECT_EQ(session.reinitCount, 7);
  EXPECT_EQ(CallLogWhenLines(1), "4165550000" + kBlanks16 + "03/21/24  14:05  \r\n");
}

// A call still held at the close gets the rest of its 500 ms for its name,
// and is not answered.
TEST_F(CallTickOffline, ACallHeldAtTheCloseIsCompletedButNotAnswered) {
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 4165550000"});
  long long start = PlatMonotonicMs();
  CallTickTakeLines(session);
  ASSERT_GE(CallTickHoldDeadline(session), 0);
  CallTickDrain(session);
  EXPECT_GE(PlatMonotonicMs() - start, 500);
  EXPECT_EQ(CallTickHoldDeadline(session), -1);
  EXPECT_EQ(Logged().back(), "Closing, call not answered.");
  EXPECT_EQ(session.hangupCountdown, -1);
  EXPECT_EQ(CallLogWhenLines(1), "4165550000" + kBlanks16 + "03/21/24  14:05  \r\n");
}

// One run takes at most a full queue, so a modem that never stops talking
// cannot keep the event loop from running; it says when lines may be left.
TEST_F(CallTickOffline, OneRunTakesAtMostAFullQueue) {
  for (int i = 0; i < kQueueSlots; i++) Queue({("LINE " + std::to_string(i)).c_str()});
  EXPECT_EQ(CallTickTakeLines(session), 1);
  EXPECT_EQ(Logged().size(), static_cast<size_t>(kQueueSlots));
  Queue({"ONE MORE"});
  EXPECT_EQ(CallTickTakeLines(session), 0);
  EXPECT_EQ(Logged().back(), "ONE MORE");
  EXPECT_EQ(CallTickTakeLines(session), 0);
}

}  // namespace

// Each complete call reaches the call events once, with what a history or a
// network client needs: the call as received, the decision, its reason,
// whether it was answered, the count so far and the local time it completed.
TEST_F(CallTickOffline, EachCompleteCallIsPublishedWithItsOutcome) {
  struct Case {
    const char* number;
    const char* name;
    CallDecision decision;
    const char* reason;
    bool answered;
  } cases[] = {
      {"4165550000", "ANYONE", CALL_BLOCKED, "Blocked Number: TELEMARKETER", true},
      {"9055551111", "WHOEVER", CALL_FRIEND, "Friend:  MOM", false},
      {"6135552222", "STRANGER", CALL_ALLOWED, "", false},
  };
  int count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    ui.calls.clear();
    std::string number = std::string("NMBR = ") + c.number;
    std::string name = std::string("NAME = ") + c.name;
    Queue({"DATE = 0321", "TIME = 1405", number.c_str(), name.c_str()});
    Tick();
    ASSERT_EQ(ui.calls.size(), 1u);
    const CallOutcome& outcome = ui.calls[0];
    EXPECT_STREQ(outcome.call.number, c.number);
    EXPECT_STREQ(outcome.call.name, c.name);
    EXPECT_STREQ(outcome.call.date, "0321");
    EXPECT_STREQ(outcome.call.time, "1405");
    EXPECT_EQ(outcome.decision, c.decision);
    EXPECT_STREQ(outcome.reason, c.reason);
    EXPECT_EQ(outcome.answered, c.answered);
    EXPECT_EQ(outcome.callCount, ++count);
    EXPECT_STREQ(outcome.localDate, "03/21/24");
    EXPECT_STREQ(outcome.localTime, "14:05:00");
    EXPECT_STREQ(outcome.line, "");
  }
}

// Its listeners hear of a blocked call once its answer is on its way.
TEST_F(CallTickOffline, ABlockedCallIsAnsweredBeforeItsListenersHearOfIt) {
  struct Listener : CallSubscriber {
    explicit Listener(const Session& run) : session(run) {}
    void CallCompleted(const CallOutcome&) override { countdownSeen = session.hangupCountdown; }
    const Session& session;
    int countdownSeen = 0;
  } listener{session};
  SubscribeCalls(&listener);
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 4165550000", "NAME = ANYONE"});
  Tick();
  UnsubscribeCalls(&listener);
  EXPECT_EQ(listener.countdownSeen, 10);
}

// Every RING is published with its place in the call; the call carries the
// RINGs seen before it was complete. After the line has been idle a RING
// begins the next call's count.
TEST_F(CallTickOffline, RingsArePublishedAndCountedForTheirCall) {
  Queue({"RING", "DATE = 0321", "TIME = 1405", "NMBR = 6135552222", "NAME = STRANGER", "RING"});
  Tick();
  PlatMonotonicAdvance(6000);
  Queue({"RING"});
  Tick();
  ASSERT_EQ(ui.rings.size(), 3u);
  EXPECT_EQ(ui.rings[0].ring, 1);
  EXPECT_FALSE(ui.rings[0].callerId);
  EXPECT_EQ(ui.rings[1].ring, 2);
  EXPECT_TRUE(ui.rings[1].callerId);
  EXPECT_EQ(ui.rings[2].ring, 3);
  ASSERT_EQ(ui.calls.size(), 1u);
  EXPECT_EQ(ui.calls[0].rings, 1);

  PlatMonotonicAdvance(kLineIdleAfterRingMs);
  Queue({"RING"});
  Tick();
  ASSERT_EQ(ui.rings.size(), 4u);
  EXPECT_EQ(ui.rings[3].ring, 1);
  EXPECT_FALSE(ui.rings[3].callerId);
}

// The line's name goes with each ring and call as it was when they came: a
// line renamed (vexor-ctl set line) names the calls from then on only.
TEST_F(CallTickOffline, RingsAndCallsCarryTheLineTheyCameOn) {
  std::strcpy(session.app.lineName, "kitchen");
  Queue({"RING", "DATE = 0321", "TIME = 1405", "NMBR = 6135552222", "NAME = STRANGER"});
  Tick();
  std::strcpy(session.app.lineName, "office");
  PlatMonotonicAdvance(kLineIdleAfterRingMs);
  Queue({"RING", "DATE = 0321", "TIME = 1406", "NMBR = 4165550000", "NAME = ANYONE"});
  Tick();
  ASSERT_EQ(ui.rings.size(), 2u);
  ASSERT_EQ(ui.calls.size(), 2u);
  EXPECT_STREQ(ui.rings[0].line, "kitchen");
  EXPECT_STREQ(ui.calls[0].line, "kitchen");
  EXPECT_STREQ(ui.rings[1].line, "office");
  EXPECT_STREQ(ui.calls[1].line, "office");
}

TEST_F(CallTickOffline, ABlockedCallTakenAtTheCloseIsPublishedUnanswered) {
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 4165550000", "NAME = ANYONE"});
  CallTickDrain(session);
  ASSERT_EQ(ui.calls.size(), 1u);
  EXPECT_EQ(ui.calls[0].decision, CALL_BLOCKED);
  EXPECT_FALSE(ui.calls[0].answered);
}
