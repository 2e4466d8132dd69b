// Screening as a user sees it: calls rung through the modem simulator on
// COM1 (and fed offline through vexor-send), then the program log's lines,
// the call log and what reached the modem. A blocked call is answered with
// "ATH1" at once and hung up with "ATH0" ten ticks later; every other call
// rings on with no command at all.
//
// The lists (see e2e_screening.cpp): 6135550199 blocked as SPAM CALLER,
// 6135550177 blocked without a name, 4165550100 a friend (MOM) who is on the
// blocked-numbers list too, the names CARD SERVICES and RACHEL FROM
// CARDHOLDER blocked, the name patterns *SPAM* and WIRELESS*, and an
// area-code file describing 416, 613, 800, 888, 900 and 976.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_screening.h"

namespace {

struct ScreeningCase {
  const char* name;
  ScreenSettings settings;
  const char* number;
  const char* callerName;
  // What follows the call's own lines in the log: the area's description,
  // then the screening's reason, if any.
  std::vector<std::string> screening;
  bool blocked;
};

const ScreenSettings kAllOn;
const ScreenSettings kHang800Off{.hang800 = 0};
const ScreenSettings kHang900Off{.hang900 = 0};
const ScreenSettings kNameEqNumberOff{.nameEqNumber = 0};
const ScreenSettings kNoAreaCodeFile{.areaCodes = ScreenSettings::kNone};
const ScreenSettings kMissingAreaCodeFile{.areaCodes = ScreenSettings::kMissingFile};

const ScreeningCase kCases[] = {
    {"BlockedNumber", kAllOn, "6135550199", "JOHN DOE",
     {"Ottawa, ON", "Blocked Number: SPAM CALLER"}, true},
    {"BlockedNumberWithoutAListName", kAllOn, "6135550177", "JANE ROE",
     {"Ottawa, ON", "Blocked Number: (noname)"}, true},
    {"BlockedNumberWithTheLongDistanceOne", kAllOn, "16135550199", "JOHN DOE",
     {"Ottawa, ON", "Blocked Number: SPAM CALLER"}, true},
    // 519555???? on the blocked-numbers list: the whole exchange, by its name.
    {"BlockedNumberRange", kAllOn, "5195550123", "JOHN DOE",
     {"Blocked Number: SPAM EXCHANGE"}, true},
    {"BlockedNumberRangeWithTheLongDistanceOne", kAllOn, "15195559999", "JOHN DOE",
     {"Blocked Number: SPAM EXCHANGE"}, true},
    {"NumberBesideARangeRings", kAllOn, "5195560123", "JOHN DOE", {}, false},
    {"BlockedName", kAllOn, "9055550111", "CARD SERVICES", {"Blocked Name: CARD SERVICES"}, true},
    // The name is tested before the number: only the name's line is logged.
    {"BlockedNameOfABlockedNumber", kAllOn, "6135550199", "CARD SERVICES",
     {"Ottawa, ON", "Blocked Name: CARD SERVICES"}, true},
    {"BlockedNameInOtherCaseRings", kAllOn, "9055550111", "Card Services", {}, false},
    // Patterns block the way a name does, with the caller's own name logged.
    {"NamePatternContaining", kAllOn, "9055550111", "BIG SPAM CO", {"Blocked Name: BIG SPAM CO"},
     true},
    {"NamePatternBeginningWith", kAllOn, "9055550111", "WIRELESS CALLER",
     {"Blocked Name: WIRELESS CALLER"}, true},
    {"NamePatternInOtherCaseRings", kAllOn, "9055550111", "Big Spam Co", {}, false},
    {"NamePatternNotAtItsEndRings", kAllOn, "9055550111", "A WIRELESS CALLER", {}, false},
    {"FriendWithAPatternNameRings", kAllOn, "4165550100", "SPAM MOM",
     {"Toronto, ON", "Friend:  MOM"}, false},
    // A friend rings whatever the block lists say; the friend's name comes
    // from after the date word, with the second blank in front of it.
    {"FriendOnBothBlockListsRings", kAllOn, "4165550100", "CARD SERVICES",
     {"Toronto, ON", "Friend:  MOM"}, false},
    {"TollFree800", kAllOn, "8005550123", "ACME TRAVEL", {"Toll free"}, true},
    {"TollFree888WithTheLongDistanceOne", kAllOn, "18885550123", "ACME TRAVEL", {"Toll free"},
     true},
    // The file only describes: 877 is toll-free though the file lacks it.
    {"TollFree877NotInTheFile", kAllOn, "8775550123", "ACME TRAVEL", {}, true},
    {"TollFreeWithHang800OffRings", kHang800Off, "8005550123", "ACME TRAVEL", {"Toll free"},
     false},
    {"TollFreeWithoutAnAreaCodeFileRings", kNoAreaCodeFile, "8005550123", "ACME TRAVEL", {},
     false},
    {"TollFreeWithAMissingAreaCodeFileRings", kMissingAreaCodeFile, "8005550123", "ACME TRAVEL",
     {}, false},
    {"Premium900", kAllOn, "9005550123", "PSYCHIC LINE", {"Premium rate"}, true},
    {"Premium976", kAllOn, "9765550123", "PSYCHIC LINE", {"Premium rate"}, true},
    {"PremiumWithHang900OffRings", kHang900Off, "9005550123", "PSYCHIC LINE", {"Premium rate"},
     false},
    {"NameEqualToNumber", kAllOn, "9055550111", "9055550111", {}, true},
    {"NameEqualToNumberWithTheSettingOffRings", kNameEqNumberOff, "9055550111", "9055550111", {},
     false},
    {"NameWithBlanksIsNotTheNumberAndRings", kAllOn, "9055550111", "905 555 0111", {}, false},
    {"AllowedCallRings", kAllOn, "9055550111", "PIZZA PLACE", {}, false},
};

void PrintTo(const ScreeningCase& c, std::ostream* os) { *os << c.name; }

class ScreeningCaseTest : public ScreeningTest,
                          public ::testing::WithParamInterface<ScreeningCase> {};

TEST_P(ScreeningCaseTest, LoggedAndAnsweredAsScreened) {
  const ScreeningCase& c = GetParam();
  OnlineCall call;
  call.settings = c.settings;
  call.commands = {std::string("ring ") + c.number + " " + c.callerName};
  call.logged = {"RING", "DATE = 0321", "TIME = 1405", std::string("NMBR = ") + c.number,
                 std::string("NAME = ") + c.callerName};
  call.logged.insert(call.logged.end(), c.screening.begin(), c.screening.end());
  call.callLines = {CallLogLine(c.number, "0321", "1405", c.callerName)};
  call.blocked = c.blocked;
  PlayOnline(call);
}

INSTANTIATE_TEST_SUITE_P(Calls, ScreeningCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Callers without a number, as the simulator rings them: "NMBR = P" for a
// withheld number, "NMBR = O" for one out of area, no NAME line. Each block
// holds only with its setting on; the call log keeps the number as sent.
struct AbsentNumberCase {
  const char* name;
  ScreenSettings settings;
  const char* number;
  const char* reason;  // nullptr: the call rings
};

void PrintTo(const AbsentNumberCase& c, std::ostream* os) { *os << c.name; }

class AbsentNumberTest : public ScreeningTest,
                         public ::testing::WithParamInterface<AbsentNumberCase> {};

TEST_P(AbsentNumberTest, BlockedOnlyWithItsSetting) {
  const AbsentNumberCase& c = GetParam();
  OnlineCall call;
  call.settings = c.settings;
  call.commands = {std::string("ring ") + c.number};
  call.logged = {"RING", "DATE = 0321", "TIME = 1405", std::string("NMBR = ") + c.number};
  if (c.reason) call.logged.push_back(c.reason);
  call.callLines = {CallLogLine(c.number, "0321", "1405", "")};
  call.blocked = c.reason != nullptr;
  PlayOnline(call);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AbsentNumberTest,
    ::testing::Values(
        AbsentNumberCase{"PrivateCallerIsAnsweredAndHungUp", {.blockPrivate = 1}, "P",
                         "Blocked Private Caller"},
        AbsentNumberCase{"UnavailableCallerIsAnsweredAndHungUp", {.blockUnavailable = 1}, "O",
                         "Blocked Unavailable Caller"},
        AbsentNumberCase{"UnavailableCallerRingsWithOnlyPrivateOn", {.blockPrivate = 1}, "O",
                         nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A number-only call: the tick waits 500 ms for a name that does not come,
// then logs and screens the call without one.
TEST_F(ScreeningTest, NumberOnlyCallIsLoggedAndScreenedAfterTheNameWait) {
  OnlineCall call;
  call.commands = {"ring 6135550199"};
  call.logged = {"RING", "DATE = 0321", "TIME = 1405", "NMBR = 6135550199", "Ottawa, ON",
                 "Blocked Number: SPAM CALLER"};
  call.callLines = {CallLogLine("6135550199", "0321", "1405", "")};
  call.blocked = true;
  ASSERT_EQ(call.callLines[0].size(), 43u);  // ends with the two blanks after the time
  PlayOnline(call);
  if (HasFatalFailure()) return;
  long long number = sim_.Last("modem", "NMBR = 6135550199").ms;
  long long answered = sim_.Last("host", "ATH1").ms;
  ASSERT_GE(number, 0);
  EXPECT_GE(answered - number, 500);
}

// A name that comes 200 ms after the number arrives within the wait: it is
// the call's, and the call is screened by it.
TEST_F(ScreeningTest, NameWithinTheWaitBelongsToTheCall) {
  OnlineCall call;
  call.commands = {"set namedelay 200", "ring 9055550111 CARD SERVICES"};
  call.logged = {"RING", "DATE = 0321", "TIME = 1405", "NMBR = 9055550111",
                 "NAME = CARD SERVICES", "Blocked Name: CARD SERVICES"};
  call.callLines = {CallLogLine("9055550111", "0321", "1405", "CARD SERVICES")};
  call.blocked = true;
  PlayOnline(call);
  if (HasFatalFailure()) return;
  // The name really came apart from the number on the wire.
  long long number = sim_.Last("modem", "NMBR = 9055550111").ms;
  EXPECT_GE(sim_.Last("modem", "NAME = CARD SERVICES").ms - number, 150);
}

// A name later than the wait is logged when it comes and kept for the next
// call: a number-only call takes it; a call whose own NAME line comes before
// its number replaces it. It is kept only while its call could still be
// going on, some 8 s.
class LateNameTest : public ScreeningTest {
 protected:
  // Starts online, marks the log with "-- begin --" and plays a call whose
  // NAME line (LATE NAME) comes 3 s after its number, so that the call is
  // logged without it and the name stays for the next one. The simulator
  // keeps its 3 s name delay.
  void StartWithALateName(pid_t* vexor, std::vector<std::string>* calls) {
    WriteLists();
    ASSERT_TRUE(StartScreening(ScreenSettings{}, vexor));
    for (const char* setting : {"set date 0321", "set rings 1", "set namedelay 3000"}) {
      ASSERT_EQ(sim_.Command(setting), "ok") << setting;
    }
    ASSERT_TRUE(Mark("-- begin --"));
    ASSERT_EQ(sim_.Command("set time 1405"), "ok");
    ASSERT_EQ(sim_.Command("ring 9055550111 LATE NAME").rfind("ok", 0), 0u);
    calls->push_back(CallLogLine("9055550111", "0321", "1405", ""));
    ASSERT_TRUE(WaitForCallLog(*calls, 20000));
    ASSERT_TRUE(run_.WaitForLog("] NAME = LATE NAME\r\n", 20000)) << run_.Log();
  }
};

TEST_F(LateNameTest, LateNameGoesWithTheNextCall) {
  pid_t vexor = -1;
  std::vector<std::string> calls;
  ASSERT_NO_FATAL_FAILURE(StartWithALateName(&vexor, &calls));

  ASSERT_EQ(sim_.Command("set time 1406"), "ok");
  ASSERT_EQ(sim_.Command("ring 9055550122").rfind("ok", 0), 0u);
  calls.push_back(CallLogLine("9055550122", "0321", "1406", "LATE NAME"));
  ASSERT_TRUE(WaitForCallLog(calls, 20000));

  ASSERT_EQ(sim_.Command("set time 1407"), "ok");
  ASSERT_EQ(sim_.Command("ring 9055550133 STALE NAME").rfind("ok", 0), 0u);
  calls.push_back(CallLogLine("9055550133", "0321", "1407", ""));
  ASSERT_TRUE(WaitForCallLog(calls, 20000));
  ASSERT_TRUE(run_.WaitForLog("] NAME = STALE NAME\r\n", 20000)) << run_.Log();
  ASSERT_EQ(sim_.Command("raw NAME = OWN NAME\\r\\nDATE = 0321\\r\\nTIME = 1408\\r\\n"
                         "NMBR = 9055550144\\r\\n"),
            "ok");
  calls.push_back(CallLogLine("9055550144", "0321", "1408", "OWN NAME"));
  ASSERT_TRUE(WaitForCallLog(calls, 20000));
  ASSERT_TRUE(Mark("-- end --"));

  std::vector<std::string> expected = {
      "RING", "DATE = 0321", "TIME = 1405", "NMBR = 9055550111", "NAME = LATE NAME",
      "RING", "DATE = 0321", "TIME = 1406", "NMBR = 9055550122",
      "RING", "DATE = 0321", "TIME = 1407", "NMBR = 9055550133", "NAME = STALE NAME",
      "NAME = OWN NAME", "DATE = 0321", "TIME = 1408", "NMBR = 9055550144"};
  EXPECT_EQ(LogBetween("-- begin --", "-- end --"), expected);
  EXPECT_EQ(sim_.Count("host", "ATH1"), 0);
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")),
            calls[0] + "\r\n" + calls[1] + "\r\n" + calls[2] + "\r\n" + calls[3] + "\r\n");
}

// A late name held over must not screen the next caller: that caller's own
// NAME line, sent last as modems do, replaces it, so a blocked name is
// blocked and the caller after it rings under their own name.
TEST_F(LateNameTest, LateNameGivesWayToTheNextCallersOwnName) {
  pid_t vexor = -1;
  std::vector<std::string> calls;
  ASSERT_NO_FATAL_FAILURE(StartWithALateName(&vexor, &calls));

  for (const char* setting : {"set namedelay 0", "set time 1406"}) {
    ASSERT_EQ(sim_.Command(setting), "ok") << setting;
  }
  ASSERT_EQ(sim_.Command("ring 9055550122 CARD SERVICES").rfind("ok", 0), 0u);
  calls.push_back(CallLogLine("9055550122", "0321", "1406", "CARD SERVICES"));
  ASSERT_TRUE(WaitForCallLog(calls, 20000));
  ASSERT_TRUE(sim_.WaitFor("host", "ATH1", 20000)) << run_.Log();
  EXPECT_GE(run_.LogIndex("Blocked Name: CARD SERVICES"), 0) << run_.Log();
  ASSERT_TRUE(sim_.WaitFor("host", "ATH0", 20000, 2)) << run_.Log();

  ASSERT_EQ(sim_.Command("set time 1407"), "ok");
  ASSERT_EQ(sim_.Command("ring 9055550133 ANNA").rfind("ok", 0), 0u);
  calls.push_back(CallLogLine("9055550133", "0321", "1407", "ANNA"));
  ASSERT_TRUE(WaitForCallLog(calls, 20000));
  ASSERT_TRUE(Mark("-- end --"));
  ASSERT_TRUE(sim_.Barrier());
  EXPECT_EQ(sim_.Count("host", "ATH1"), 1);
  EXPECT_EQ(run_.CountInLog("Blocked Name: "), 1);
  EXPECT_EQ(run_.Stop(vexor), 0);
}

// A late name is a field of a call that is over: some 8 s after it came it
// is dropped, and a caller who rings after that is not given it.
TEST_F(LateNameTest, LateNameIsDroppedOnceItsCallIsOver) {
  pid_t vexor = -1;
  std::vector<std::string> calls;
  ASSERT_NO_FATAL_FAILURE(StartWithALateName(&vexor, &calls));
  long long named = SteadyNowMs();
  ASSERT_TRUE(run_.WaitForLog("] Incomplete caller ID dropped.\r\n", 20000)) << run_.Log();
  EXPECT_GE(SteadyNowMs() - named, 7000);

  ASSERT_EQ(sim_.Command("set time 1406"), "ok");
  ASSERT_EQ(sim_.Command("ring 9055550122").rfind("ok", 0), 0u);
  calls.push_back(CallLogLine("9055550122", "0321", "1406", ""));
  ASSERT_TRUE(WaitForCallLog(calls, 20000));
  ASSERT_TRUE(Mark("-- end --"));

  std::vector<std::string> expected = {
      "RING", "DATE = 0321", "TIME = 1405", "NMBR = 9055550111", "NAME = LATE NAME",
      "Incomplete caller ID dropped.",
      "RING", "DATE = 0321", "TIME = 1406", "NMBR = 9055550122"};
  EXPECT_EQ(LogBetween("-- begin --", "-- end --"), expected);
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")), calls[0] + "\r\n" + calls[1] + "\r\n");
}

// A second blocked call during the hold is answered again and the count
// starts over: one hang-up, ten ticks after the second answer.
TEST_F(ScreeningTest, BlockedCallDuringTheHoldRestartsTheCount) {
  WriteLists();
  pid_t vexor = -1;
  ASSERT_TRUE(StartScreening(ScreenSettings{}, &vexor));
  for (const char* setting : {"set date 0321", "set time 1405", "set rings 1"}) {
    ASSERT_EQ(sim_.Command(setting), "ok") << setting;
  }
  ASSERT_TRUE(Mark("-- begin --"));
  ASSERT_EQ(sim_.Command("ring 6135550199 JOHN DOE").rfind("ok", 0), 0u);
  ASSERT_TRUE(sim_.WaitFor("host", "ATH1", 20000)) << run_.Log();
  long long first = sim_.Last("host", "ATH1").ms;
  while (SteadyNowMs() < first + 4000) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The line is off hook, so the second caller's block comes on its own.
  ASSERT_EQ(sim_.Command("raw \\r\\nDATE = 0321\\r\\nTIME = 1406\\r\\nNMBR = 6135550177\\r\\n"
                         "NAME = JANE ROE\\r\\n\\r\\n"),
            "ok");
  ASSERT_TRUE(sim_.WaitFor("host", "ATH1", 20000, 2)) << run_.Log();
  long long second = sim_.Last("host", "ATH1").ms;
  ASSERT_TRUE(sim_.WaitFor("host", "ATH0", 25000, 2)) << run_.Log();
  long long hungUp = sim_.Last("host", "ATH0").ms;
  EXPECT_GE(hungUp - second, 9000);
  EXPECT_LE(hungUp - second, 14000);
  ASSERT_TRUE(Mark("-- end --"));
  EXPECT_EQ(sim_.Count("host", "ATH0"), 2);  // init, then the one hang-up

  std::vector<std::string> expected = {
      "RING", "DATE = 0321", "TIME = 1405", "NMBR = 6135550199", "NAME = JOHN DOE",
      "Ottawa, ON", "Blocked Number: SPAM CALLER", "Answering phone...", "OK",
      "DATE = 0321", "TIME = 1406", "NMBR = 6135550177", "NAME = JANE ROE",
      "Ottawa, ON", "Blocked Number: (noname)", "Answering phone...", "OK",
      "Hanging up.", "OK"};
  EXPECT_EQ(LogBetween("-- begin --", "-- end --"), expected);
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")),
            CallLogLine("6135550199", "0321", "1405", "JOHN DOE") + "\r\n" +
                CallLogLine("6135550177", "0321", "1406", "JANE ROE") + "\r\n");
}

// Offline (/o, or com=0 in the settings) with the simulator on COM1 all the
// same: calls fed through vexor-send are screened and logged like calls
// from the modem, and nothing at all reaches the port.
struct OfflineWay {
  const char* name;
  std::vector<std::string> arguments;
  int com;
};

void PrintTo(const OfflineWay& w, std::ostream* os) { *os << w.name; }

class OfflineScreeningTest : public ScreeningTest,
                             public ::testing::WithParamInterface<OfflineWay> {};

TEST_P(OfflineScreeningTest, FedCallsAreScreenedAndLoggedWithoutACommand) {
  struct FedCall {
    const char* number;
    const char* callerName;  // nullptr: a number-only call
    const char* time;
    std::vector<std::string> screening;
  };
  const FedCall fed[] = {
      {"6135550199", "JOHN DOE", "1401",
       {"Ottawa, ON", "Blocked Number: SPAM CALLER", "Answering phone..."}},
      {"9055550111", "CARD SERVICES", "1402",
       {"Blocked Name: CARD SERVICES", "Answering phone..."}},
      {"4165550100", "CARD SERVICES", "1403", {"Toronto, ON", "Friend:  MOM"}},
      {"9055550111", "PIZZA PLACE", "1404", {}},
      {"8005550123", "ACME TRAVEL", "1405", {"Toll free", "Answering phone..."}},
      {"9765550123", "PSYCHIC LINE", "1406", {"Premium rate", "Answering phone..."}},
      {"9055550111", "9055550111", "1407", {"Answering phone..."}},
      {"6135550177", nullptr, "1408",
       {"Ottawa, ON", "Blocked Number: (noname)", "Answering phone..."}},
  };

  WriteLists();
  run_.MapPorts({{1, sim_.Device()}});
  WriteSettings(GetParam().com, ScreenSettings{});
  pid_t vexor = run_.Start(GetParam().arguments);
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 30000)) << run_.Log() << run_.Errors();

  std::vector<std::string> calls;
  long long lastAnswer = -1;
  for (const FedCall& f : fed) {
    SCOPED_TRACE(std::string(f.number) + " at " + f.time);
    std::vector<std::string> lines = {"DATE = 0321", std::string("TIME = ") + f.time,
                                      std::string("NMBR = ") + f.number};
    if (f.callerName) lines.push_back(std::string("NAME = ") + f.callerName);
    ASSERT_EQ(run_.Send(lines), 0) << ReadFileBytes(run_.SendOutputPath());
    calls.push_back(CallLogLine(f.number, "0321", f.time, f.callerName ? f.callerName : ""));
    ASSERT_TRUE(WaitForCallLog(calls, 20000));
    if (!f.screening.empty() && f.screening.back() == "Answering phone...") {
      lastAnswer = SteadyNowMs();
    }
  }
  // Each blocked call started the count again; the hang-up follows the last.
  ASSERT_TRUE(run_.WaitForLog("Hanging up.", 25000)) << run_.Log();
  EXPECT_GE(SteadyNowMs() - lastAnswer, 8000);

  std::vector<std::string> texts = run_.LogTexts();
  long long lastAnswering = -1;
  for (const FedCall& f : fed) {
    SCOPED_TRACE(std::string(f.number) + " at " + f.time);
    std::vector<std::string> group = {"DATE = 0321", std::string("TIME = ") + f.time,
                                      std::string("NMBR = ") + f.number};
    if (f.callerName) group.push_back(std::string("NAME = ") + f.callerName);
    group.insert(group.end(), f.screening.begin(), f.screening.end());
    long long at = run_.LogIndex(std::string("TIME = ") + f.time) - 1;
    ASSERT_GE(at, 0);
    ASSERT_LE(at + group.size(), texts.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin() + at, texts.begin() + at + group.size()),
              group);
    if (group.back() == "Answering phone...") lastAnswering = at + group.size() - 1;
  }
  EXPECT_GT(run_.LogIndex("Hanging up."), lastAnswering);

  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(sim_.Count("host"), 0);  // not even the detection's "AT"
  EXPECT_EQ(run_.Log().find("Modem_Open"), std::string::npos);
  std::string wanted;
  for (const std::string& line : calls) wanted += line + "\r\n";
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")), wanted);
  EXPECT_EQ(run_.Errors().find("box:"), std::string::npos) << run_.Errors();
}

INSTANTIATE_TEST_SUITE_P(Ways, OfflineScreeningTest,
                         ::testing::Values(OfflineWay{"SlashO", {"/o"}, 1},
                                           OfflineWay{"ComZero", {}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
