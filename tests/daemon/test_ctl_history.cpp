// vexor-ctl's history commands against the history a running vexord
// writes: each call's outcome and reason in every form, the filters, the
// statistics, the chart and pruning; `calls` without options stays the
// call log's lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_test.h"

namespace {

// Starts a vexord with no modem, feeds it three calls and reads them back through vexor-ctl. SetUp
// gives the tests the same history, one call blocked, one from a friend and one merely allowed,
// and returns once vexor-ctl can see all three. Out runs a command, checks its exit status and
// hands back the text that the tests search. The program is still running while they query it, and
// TearDown then expects it to end with status 0.
class CtlHistory : public ProgramTest {
 protected:
  void SetUp() override {
    // The lists are in place before vexord starts. The third caller below is in neither, which
    // makes its call the allowed one without a reason.
    run_.WriteData("block_numbers.txt", "6135550199  03/21/24  CARPET CLEANERS\r\n");
    run_.WriteData("friend_numbers.txt", "4165550100  03/21/24  MOM\r\n");
    run_.Settings(0);
    pid_ = run_.StartProgram("vexord");
    ASSERT_TRUE(run_.WaitForLog("Running Offline", 30000)) << run_.Log() << run_.Errors();
    Call("6135550199", "CARPET CLEANERS");
    Call("4165550100", "MOM");
    // The comma and the quotes in this name make the CSV form quote the field and double the
    // quotes inside it.
    Call("9055550111", "PIZZA, \"THE\" PLACE");
    // Sending a call doesn't mean that its row is written yet, so the tests must not query before
    // all three rows are there.
    ASSERT_TRUE(WaitForRows(3)) << run_.Log();
  }
  void TearDown() override {
    if (pid_ > 0) EXPECT_EQ(run_.Stop(pid_), 0);
  }
  void Call(const std::string& number, const std::string& name) {
    ASSERT_EQ(run_.Send({"DATE = 0321", "TIME = 1405", "NMBR = " + number, "NAME = " + name}), 0);
  }
  // Polls for up to 300 rounds with 20 ms between them, about 6 seconds plus the time the commands
  // take. The CSV has a header line, so 3 rows means 4 newlines.
  bool WaitForRows(int rows) {
    for (int i = 0; i < 300; i++) {
      std::string out;
      if (run_.Ctl({"calls", "--csv"}, &out) == 0 &&
          std::count(out.begin(), out.end(), '\n') == rows + 1) {
        return true;
      }
      usleep(20000);
    }
    return false;
  }
  // A wrong exit status fails the test but doesn't stop it, and the output is still returned. The
  // failure message reads args[0], so args must not be empty.
  std::string Out(const std::vector<std::string>& args, int code = 0) {
    std::string out;
    EXPECT_EQ(run_.Ctl(args, &out), code) << args[0] << " " << out;
    return out;
  }
  pid_t pid_ = -1;
};

TEST_F(CtlHistory, EveryFormHasTheOutcomeAndTheReason) {
  std::string text = Out({"calls", "--since", "1d"});
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    // The first 21 characters depend on when the test runs, so they are cut off before comparing.
    lines.push_back(text.substr(at, end - at).substr(21));  // after the date and time
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "6135550199       CARPET CLEANERS   blocked  Blocked Number: CARPET CLEANERS",
                       "4165550100       MOM               friend   Friend:  MOM",
                       "9055550111       PIZZA, \"THE\" PLACE  allowed"}));

  std::string json = Out({"calls", "--blocked", "--json"});
  EXPECT_EQ(json.front(), '[');
  EXPECT_NE(json.find("\"number\": \"6135550199\", \"name\": \"CARPET CLEANERS\", \"line\": \"\","
                      " \"outcome\": \"blocked\", \"reason\": \"Blocked Number: CARPET CLEANERS\","
                      " \"answered\": true, \"rings\": 0}"),
            std::string::npos)
      << json;
  EXPECT_EQ(json.find("MOM"), std::string::npos);

  std::string csv = Out({"calls", "--allowed", "--csv"});
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
            "utc,date,time,modem_date,modem_time,number,name,line,outcome,reason,answered,rings");
  // The match starts at the comma after the time column, because the columns before it change with
  // each run. The empty fields are the line and the reason.
  EXPECT_NE(csv.find(",0321,1405,9055550111,\"PIZZA, \"\"THE\"\" PLACE\",,allowed,,0,0\r\n"),
            std::string::npos)
      << csv;

  EXPECT_NE(Out({"calls", "--friends", "--number", "416*"}).find("Friend:  MOM"), std::string::npos);
  EXPECT_EQ(Out({"calls", "--number", "212*"}), "");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  // A count keeps the newest calls: 1 leaves only the last one sent.
  std::string last = Out({"calls", "1", "--csv"});
  EXPECT_NE(last.find("9055550111"), std::string::npos);
  EXPECT_EQ(last.find("6135550199"), std::string::npos);
}

TEST_F(CtlHistory, CallsWithoutOptionsAreTheCallLogsLines) {
  std::string out = Out({"calls", "2"});
  EXPECT_EQ(out.find("blocked"), std::string::npos) << out;
  EXPECT_NE(out.find("4165550100"), std::string::npos);
  EXPECT_EQ(out.find("6135550199"), std::string::npos);
}

TEST_F(CtlHistory, StatsTellTheDaysTheBlockedMostAndTheReasonsAndDrawTheChart) {
  std::string stats = Out({"stats"});
  EXPECT_NE(stats.find(": 3\n"), std::string::npos) << stats;
  // One call of each outcome, all in a single row.
  EXPECT_NE(stats.find("        1        1        1        0\n"), std::string::npos) << stats;
  EXPECT_NE(stats.find("Blocked most\n      1  6135550199  CARPET CLEANERS\n"), std::string::npos) << stats;
  EXPECT_NE(stats.find("  33.3%        1  Blocked Number: CARPET CLEANERS\n"), std::string::npos) << stats;
  // The allowed call has no reason and is counted under (none), one of three calls or 33.3%.
  EXPECT_NE(stats.find("  33.3%        1  (none)\n"), std::string::npos) << stats;

  std::string svg = dir_.File("chart.svg");
  EXPECT_EQ(Out({"stats", "--since", "7d", "--svg", svg}), "");
  std::string chart = ReadFileBytes(svg);
  // Searching backwards from position 0 can only match at the very start, so this checks what the
  // file begins with.
  EXPECT_EQ(chart.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u) << chart;
  EXPECT_NE(chart.find(": 1 blocked</title>"), std::string::npos);
  EXPECT_NE(chart.find(": 1 friend</title>"), std::string::npos);
  // Each bar in its outcome's colour, as the window draws it: blocked red.
  size_t blocked = chart.find(": 1 blocked</title>");
  ASSERT_NE(blocked, std::string::npos);
  // Cuts from the last rect before the title up to the title, so the colour found is that of this
  // bar and not of another one.
  std::string bar = chart.substr(chart.rfind("<rect", blocked), blocked - chart.rfind("<rect", blocked));
  EXPECT_NE(bar.find("fill=\"#d9453d\""), std::string::npos) << bar;
  EXPECT_NE(chart.find("fill=\"#d9453d\"/><text x=\"204\" y=\"21\">blocked</text>"), std::string::npos) << chart;
  EXPECT_EQ(chart.substr(chart.size() - 7), "</svg>\n");
}

TEST_F(CtlHistory, PruneDeletesWhatIsOlderAndWrongUseIsTold) {
  // This prune must come first: it shows that newer calls are kept, and the next one then finds
  // all three to delete.
  EXPECT_EQ(Out({"history", "prune", "--before", "2000-01-01"}), "0 calls deleted.\n");
  EXPECT_EQ(Out({"history", "prune", "--before", "2099-01-01"}), "3 calls deleted.\n");
  EXPECT_EQ(Out({"calls", "--csv"}).find("6135550199"), std::string::npos);
  // Among these are a missing or unreadable date, two outcomes or two formats at once, a count of
  // zero, an extra argument and options given to the wrong command.
  for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
           {"calls", "--since"}, {"calls", "--since", "yesterday"}, {"calls", "--blocked", "--friends"},
           {"calls", "--json", "--csv"}, {"calls", "0", "--json"}, {"history", "prune"},
           {"history", "prune", "--before", "1d", "x"}, {"stats", "--blocked"}, {"calls", "--svg", "x"}}) {
    std::string out;
    EXPECT_EQ(run_.Ctl(wrong, &out), 2) << wrong[1] << out;
  }
}

}  // namespace
