/*
 * Plays one call through the simulated modem and the running program, then compares what each of
 * them recorded. PlayOnline drives the rest: it writes the lists, starts the program online, sends
 * the call's commands between two marker lines, waits for the outcome, and checks the log, the
 * modem's commands and the call log. The simulator and the program run on their own, so each check
 * first waits for a sign that the step before it is over. For a blocked call that sign includes
 * the hang-up.
 */
#include "support/e2e_screening.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

// Marker lines around a call: no caller-ID keyword, so the parser passes
// them over, and the log shows where the call's lines begin and end.
const char kBegin[] = "-- begin of call --";
const char kEnd[] = "-- end of call --";

// Every line gets its CR LF, the last one too, and no lines at all give an empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

}  // namespace

std::string YearNow() {
  time_t now = time(nullptr);
  struct tm parts{};
  localtime_r(&now, &parts);
  char year[8];
  std::snprintf(year, sizeof year, "%02d", parts.tm_year % 100);
  return year;
}

// The stamp is 17 characters: "03/21/24", two spaces, "14:05" and two more. Put at column 26 it
// fills columns 26 to 42, so cutting the line at 43 drops the spare padding and the name follows
// directly. A number longer than 26 characters would be overwritten from column 26 on.
std::string CallLogLine(const std::string& number, const std::string& date,
                        const std::string& time, const std::string& name) {
  std::string line(109, ' ');
  line.replace(0, number.size(), number);
  std::string year = YearNow();
  std::string stamp = date.substr(0, 2) + "/" + date.substr(2, 2) + "/" + year + "  " +
                      time.substr(0, 2) + ":" + time.substr(2, 2) + "  ";
  line.replace(26, stamp.size(), stamp);
  line.resize(43);
  return line + name;
}

void PrintTo(const OnlineCall& call, std::ostream* os) { *os << call.name; }

void ScreeningTest::WriteLists() const {
  // A friend who is on the blocked-numbers list too, a blocked number whose
  // line has no name, and a blocked number with one.
  run_.WriteData("block_numbers.txt",
                 "4165550100  03/21/24  MOM AGAIN\r\n"
                 "519555????  03/21/24  SPAM EXCHANGE\r\n"
                 "6135550177  03/21/24\r\n"
                 "6135550199  03/21/24  SPAM CALLER\r\n");
  // Two names and two patterns: containing SPAM, beginning with WIRELESS.
  run_.WriteData("block_names.txt",
                 "*SPAM*\r\nCARD SERVICES\r\nRACHEL FROM CARDHOLDER\r\nWIRELESS*\r\n");
  run_.WriteData("friend_numbers.txt", "4165550100  03/21/24  MOM\r\n");
  // As such files come: a comment, a blank line, tabs up to column 24. The
  // toll-free 877 and 905 are not listed: they have no description.
  WriteFileBytes(AreaCodePath(),
                 "; area codes: code, tabs, description\r\n"
                 "\r\n"
                 "416\t\t\tToronto, ON\r\n"
                 "613\t\t\tOttawa, ON\r\n"
                 "800\t\t\tToll free\r\n"
                 "888\t\t\tToll free\r\n"
                 "900\t\t\tPremium rate\r\n"
                 "976\t\t\tPremium rate\r\n");
}

// The area-code key is written in every case, with an empty value for kNone. When either block of
// callers without a number is on, both of their keys are written, the other as 0.
void ScreeningTest::WriteSettings(int com, const ScreenSettings& settings) const {
  std::string areaCode;
  if (settings.areaCodes == ScreenSettings::kFile) areaCode = AreaCodePath();
  if (settings.areaCodes == ScreenSettings::kMissingFile) areaCode = dir_.File("no-such-file.txt");
  std::string screening;
  if (settings.blockPrivate || settings.blockUnavailable) {
    screening = "[screening]\r\nblockprivate=" + std::to_string(settings.blockPrivate) +
                "\r\nblockunavailable=" + std::to_string(settings.blockUnavailable) + "\r\n";
  }
  run_.WriteData("vexor.ini", "[common]\r\ncom=" + std::to_string(com) +
                                  "\r\nhang800=" + std::to_string(settings.hang800) +
                                  "\r\nhang900=" + std::to_string(settings.hang900) +
                                  "\r\nnameeqnmbr=" + std::to_string(settings.nameEqNumber) +
                                  "\r\nareacode=" + areaCode + "\r\n" + screening);
}

::testing::AssertionResult ScreeningTest::StartScreening(const ScreenSettings& settings,
                                                         pid_t* pid) {
  ModemSim& sim = sim_;
  if (!sim.Running()) return ::testing::AssertionFailure() << "no simulator";
  run_.MapPorts({{1, sim.Device()}});
  // The 1 has to agree with the port map above: the settings name COM1, and the map ties that port
  // to the simulator's device.
  WriteSettings(1, settings);
  *pid = run_.Start();
  if (!run_.WaitForLog("Running Online", 30000)) {
    return ::testing::AssertionFailure() << "not online\n" << run_.Log() << run_.Errors();
  }
  // The log line alone does not show that the modem's start-up commands are through. The wait for
  // the last of them, and then a marker, keeps their replies out of the part of the log that the
  // call is judged by.
  if (!sim.WaitFor("host", "ATI0", 10000)) {
    return ::testing::AssertionFailure() << "no ATI0\n" << run_.Log();
  }
  return Mark("-- started --");
}

::testing::AssertionResult ScreeningTest::Mark(const std::string& text) {
  return MarkThrough(sim_, text);
}

::testing::AssertionResult ScreeningTest::WaitForCallLog(const std::vector<std::string>& lines,
                                                         int timeoutMs) const {
  std::string wanted = Joined(lines);
  long long deadline = SteadyNowMs() + timeoutMs;
  std::string calls;
  for (;;) {
    // The whole file is compared, so an additional line fails as surely as a missing one. Reading
    // comes before the deadline check, so even a timeout of 0 looks once, and the failure message
    // shows the last bytes read.
    calls = ReadFileBytes(run_.DataFile("call_log.txt"));
    if (calls == wanted) return ::testing::AssertionSuccess();
    if (SteadyNowMs() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ::testing::AssertionFailure() << "call log:\n[" << calls << "]\nwanted:\n[" << wanted
                                       << "]\n"
                                       << run_.Log();
}

std::vector<std::string> ScreeningTest::LogBetween(const std::string& from,
                                                   const std::string& to) const {
  std::vector<std::string> texts = run_.LogTexts();
  // Starting at the end means that a missing from line gives an empty result. The loop runs on
  // after a match, so the last from line counts: for A, x, A, y, B the result between A and B is y
  // alone. Without a to line, the result runs to the end of the log.
  size_t start = texts.size();
  for (size_t i = 0; i < texts.size(); i++) {
    if (texts[i] == from) start = i + 1;
  }
  std::vector<std::string> between;
  for (size_t i = start; i < texts.size() && texts[i] != to; i++) between.push_back(texts[i]);
  return between;
}

void ScreeningTest::ExpectHeldTenTicks() const {
  const ModemSim& sim = sim_;
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 20000)) << run_.Log();
  // The 2 asks for the second "ATH0"; the first came from the initialisation. Once it is there,
  // Last below finds the hang-up and not the earlier command.
  ASSERT_TRUE(sim.WaitFor("host", "ATH0", 25000, 2)) << run_.Log();
  EXPECT_EQ(sim.Count("host", "ATH1"), 1);
  EXPECT_EQ(sim.Count("hook", "off"), 1);
  long long answered = sim.Last("host", "ATH1").ms;
  long long hungUp = sim.Last("host", "ATH0").ms;
  // Ten one-second ticks after the tick that answered.
  EXPECT_GE(hungUp - answered, 9000);
  // Ten ticks are nominally 10000 ms between the two commands as the simulator timed them. The
  // bounds leave one second below that and four above for where in a tick the answer falls and for
  // a busy machine.
  EXPECT_LE(hungUp - answered, 14000);
}

void ScreeningTest::PlayOnline(const OnlineCall& call) {
  ModemSim& sim = sim_;
  WriteLists();
  pid_t vexor = -1;
  ASSERT_TRUE(StartScreening(call.settings, &vexor));
  // These go in before the begin marker and the call's commands, since the expected log and
  // call-log lines are built on this date, time and ring count.
  for (const char* setting : {"set date 0321", "set time 1405", "set rings 1"}) {
    ASSERT_EQ(sim.Command(setting), "ok") << setting;
  }
  ASSERT_TRUE(Mark(kBegin));
  for (const std::string& command : call.commands) {
    std::string answer = sim.Command(command);
    // Only the beginning is compared, so an answer may carry more text after "ok".
    ASSERT_EQ(answer.rfind("ok", 0), 0u) << command << ": " << answer;
  }

  // A call that leaves no call-log line gives no file to wait for, so its last expected
  // program-log text serves instead; logged must then hold at least one text. The bracket before
  // it and the CR LF after it keep a longer line that merely starts with the text from matching.
  if (call.callLines.empty()) {
    ASSERT_TRUE(run_.WaitForLog("] " + call.logged.back() + "\r\n", 20000)) << run_.Log();
  } else {
    ASSERT_TRUE(WaitForCallLog(call.callLines, 20000));
  }
  std::vector<std::string> expected = call.logged;
  if (call.blocked) {
    ExpectHeldTenTicks();
    // A failed ASSERT leaves only the function it stands in, so without this check the case would
    // go on after a hang-up that never came.
    if (HasFatalFailure()) return;
    // The modem's "OK" to each command comes back as a received line.
    expected.push_back("Answering phone...");
    expected.insert(expected.end(), call.afterAnswer.begin(), call.afterAnswer.end());
    expected.insert(expected.end(), {"OK", "Hanging up.", "OK"});
  }
  ASSERT_TRUE(Mark(kEnd));
  if (!call.blocked) {
    // The counts below claim that something did not happen, which means little while commands may
    // still be on their way, hence the barrier first.
    ASSERT_TRUE(sim.Barrier());
    EXPECT_EQ(sim.Count("host", "ATH1"), 0);
    EXPECT_EQ(sim.Count("host", "ATH0"), 1);  // the init command's
    EXPECT_EQ(sim.Count("hook", "off"), 0);
  }
  EXPECT_EQ(LogBetween(kBegin, kEnd), expected);

  EXPECT_EQ(run_.Stop(vexor), 0);
  // Read again after the program has ended, so a line added late or during the shutdown is caught,
  // as is any line for a call that should leave none.
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")), Joined(call.callLines));
  EXPECT_EQ(run_.Errors().find("box:"), std::string::npos) << run_.Errors();
}
