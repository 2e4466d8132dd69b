// Caller-ID blocks as modems send them, crafted byte for byte on the
// simulator's wire (or set up with its style and keyword settings), played
// into the running program on COM1: what the log shows, which call the call
// log gets, and whether the call was answered and hung up ten ticks later.
// The lists and the area-code file are those of e2e_screening.cpp
// (6135550199 blocked as SPAM CALLER, the name CARD SERVICES blocked, 613
// described as Ottawa, ON); all three global blocks are on. Among them the
// blocks of an IAX software modem, withheld numbers and absent names
// included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_screening.h"

namespace {

// The simulator's raw command for exactly these bytes.
std::string Raw(const std::string& bytes) {
  std::string command = "raw ";
  for (char c : bytes) {
    if (c == '\r') {
      command += "\\r";
    } else if (c == '\n') {
      command += "\\n";
    } else if (c == '\\') {
      command += "\\\\";
    } else {
      command += c;
    }
  }
  return command;
}

const std::string kLongName(93, 'X');

// A block as an IAX software modem sends it: RING, no blanks around "=",
// NAME before NMBR (each empty when not given: a withheld number is "NMBR="),
// lines of its own after the number, and RING right after.
std::string IaxBlock(const std::string& name, const std::string& number,
                     const std::string& time = "1405", const std::string& ndid = "") {
  return "RING\r\n\r\nDATE=0321\r\nTIME=" + time + "\r\nNAME=" + name + "\r\nNMBR=" + number +
         "\r\nANID=\r\nUSER=\r\nPASS=\r\nCDID=\r\nNDID=" + ndid + "\r\n\r\nRING\r\n";
}
// Its lines up to the number, as logged.
std::vector<std::string> IaxFields(const std::string& name, const std::string& number,
                                   const std::string& time = "1405") {
  return {"RING", "DATE=0321", "TIME=" + time, "NAME=" + name, "NMBR=" + number};
}
// Its lines after the number.
std::vector<std::string> IaxTail(const std::string& ndid = "") {
  return {"ANID=", "USER=", "PASS=", "CDID=", "NDID=" + ndid, "RING"};
}
std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

std::vector<OnlineCall> Blocks() {
  ScreenSettings nameEqNumberOff;
  nameEqNumberOff.nameEqNumber = 0;
  return {
      {"WithoutBlanksAroundTheEqualsSign",
       {},
       {"set style tight", "ring 6135550199 JOHN DOE"},
       {"RING", "DATE=0321", "TIME=1405", "NMBR=6135550199", "NAME=JOHN DOE", "Ottawa, ON",
        "Blocked Number: SPAM CALLER"},
       {CallLogLine("6135550199", "0321", "1405", "JOHN DOE")},
       true},
      {"DdnKeywordIsTheNumber",
       {},
       {"set numberkey DDN", "ring 6135550199 JOHN DOE"},
       {"RING", "DATE = 0321", "TIME = 1405", "DDN = 6135550199", "NAME = JOHN DOE",
        "Ottawa, ON", "Blocked Number: SPAM CALLER"},
       {CallLogLine("6135550199", "0321", "1405", "JOHN DOE")},
       true},
      // The keyword of other modems, DDN_NMBR, names the number as well.
      {"DdnNmbrKeywordIsTheNumber",
       {},
       {Raw("\r\nDATE = 0321\r\nTIME = 1405\r\nDDN_NMBR = 6135550199\r\nNAME = JOHN DOE\r\n\r\n")},
       {"DATE = 0321", "TIME = 1405", "DDN_NMBR = 6135550199", "NAME = JOHN DOE", "Ottawa, ON",
        "Blocked Number: SPAM CALLER"},
       {CallLogLine("6135550199", "0321", "1405", "JOHN DOE")},
       true},
      {"DdnNmbrFromTheSimulatorTight",
       {},
       {"set style tight", "set numberkey DDN_NMBR", "ring 6135550199 JOHN DOE"},
       {"RING", "DATE=0321", "TIME=1405", "DDN_NMBR=6135550199", "NAME=JOHN DOE", "Ottawa, ON",
        "Blocked Number: SPAM CALLER"},
       {CallLogLine("6135550199", "0321", "1405", "JOHN DOE")},
       true},
      // Private: no area code, no list can hold it, no name to wait for.
      {"PrivateNumber",
       {},
       {"ring P"},
       {"RING", "DATE = 0321", "TIME = 1405", "NMBR = P"},
       {CallLogLine("P", "0321", "1405", "")},
       false},
      // Out of area with the name O as well: the name equals the number.
      {"OutOfAreaNameEqualToNumber",
       {},
       {"ring O O"},
       {"RING", "DATE = 0321", "TIME = 1405", "NMBR = O", "NAME = O"},
       {CallLogLine("O", "0321", "1405", "O")},
       true},
      {"OutOfAreaWithNameEqNumberOffRings",
       nameEqNumberOff,
       {"ring O O"},
       {"RING", "DATE = 0321", "TIME = 1405", "NMBR = O", "NAME = O"},
       {CallLogLine("O", "0321", "1405", "O")},
       false},
      // Blank lines, and lines ended by CR, LF or both, all come as lines.
      {"ExtraBlankLinesAndMixedLineEnds",
       {},
       {Raw("\r\n\r\n\r\nDATE = 0321\r\n\r\n\n\nTIME = 1405\r\r\rNMBR = 6135550199\n\n\r\n"
            "NAME = JOHN DOE\n\r\n\r\n\r")},
       {"DATE = 0321", "TIME = 1405", "NMBR = 6135550199", "NAME = JOHN DOE", "Ottawa, ON",
        "Blocked Number: SPAM CALLER"},
       {CallLogLine("6135550199", "0321", "1405", "JOHN DOE")},
       true},
      {"RingBetweenFields",
       {},
       {Raw("\r\nRING\r\n\r\nDATE = 0321\r\n\r\nRING\r\n\r\nTIME = 1405\r\n\r\nRING\r\n\r\n"
            "NMBR = 6135550199\r\nNAME = JOHN DOE\r\n\r\n")},
       {"RING", "DATE = 0321", "RING", "TIME = 1405", "RING", "NMBR = 6135550199",
        "NAME = JOHN DOE", "Ottawa, ON", "Blocked Number: SPAM CALLER"},
       {CallLogLine("6135550199", "0321", "1405", "JOHN DOE")},
       true},
      // After a nameless number the tick takes one more line: here the RING,
      // so the call goes on without the name that follows it.
      {"RingBetweenNumberAndName",
       {},
       {Raw("\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 9055550111\r\n\r\nRING\r\n\r\n"
            "NAME = PIZZA PLACE\r\n\r\n")},
       {"DATE = 0321", "TIME = 1405", "NMBR = 9055550111", "RING", "NAME = PIZZA PLACE"},
       {CallLogLine("9055550111", "0321", "1405", "")},
       false},
      {"LowerCaseKeywordsAndABlankForTheEqualsSign",
       {},
       {Raw("\r\ndate = 0321\r\ntime=1405\r\nnmbr 6135550199\r\nName = john doe\r\n\r\n")},
       {"date = 0321", "time=1405", "nmbr 6135550199", "Name = john doe", "Ottawa, ON",
        "Blocked Number: SPAM CALLER"},
       {CallLogLine("6135550199", "0321", "1405", "john doe")},
       true},
      // Leading blanks and runs of blanks and "=" are passed over; the
      // name's trailing blanks are not kept.
      {"BlanksAroundKeywordsAndValues",
       {},
       {Raw("\r\n   DATE = 0321\r\nTIME  ==  1405\r\n NMBR =9055550111\r\nNAME = SMITH JOHN      "
            "\r\n\r\n")},
       {"   DATE = 0321", "TIME  ==  1405", " NMBR =9055550111", "NAME = SMITH JOHN      "},
       {CallLogLine("9055550111", "0321", "1405", "SMITH JOHN")},
       false},
      // The fields in any order: the call is complete at its last field.
      {"NameFirstAndDateLast",
       {},
       {Raw("\r\nNAME = CARD SERVICES\r\nNMBR = 9055550111\r\nTIME = 1405\r\nDATE = 0321\r\n\r\n")},
       {"NAME = CARD SERVICES", "NMBR = 9055550111", "TIME = 1405", "DATE = 0321",
        "Blocked Name: CARD SERVICES"},
       {CallLogLine("9055550111", "0321", "1405", "CARD SERVICES")},
       true},
      // A 100-character NAME line: the parser reads 79 characters of it and
      // keeps 63 letters of the name.
      // A withheld number completes the call: logged with no number, and
      // screened by its name, which is blocked.
      {"IaxWithheldNumberWithABlockedName",
       {},
       {Raw(IaxBlock("CARD SERVICES", ""))},
       Joined(IaxFields("CARD SERVICES", ""), {"Blocked Name: CARD SERVICES"}),
       {CallLogLine("", "0321", "1405", "CARD SERVICES")},
       true,
       IaxTail()},
      // No number and no name: not a name equal to its number, and no list
      // or area code holds an empty number, with every global block on. The
      // name wait takes the ANID line.
      {"IaxWithheldNumberWithoutANameRings",
       {},
       {Raw(IaxBlock("", ""))},
       Joined(IaxFields("", ""), IaxTail()),
       {CallLogLine("", "0321", "1405", "")},
       false},
      {"IaxWithheldNumberWithANameRings",
       {},
       {Raw(IaxBlock("PIZZA PLACE", ""))},
       Joined(IaxFields("PIZZA PLACE", ""), IaxTail()),
       {CallLogLine("", "0321", "1405", "PIZZA PLACE")},
       false},
      {"IaxNumberWithoutANameRings",
       {},
       {Raw(IaxBlock("", "9055550177"))},
       Joined(IaxFields("", "9055550177"), IaxTail()),
       {CallLogLine("9055550177", "0321", "1405", "")},
       false},
      {"IaxNumberAndNameOfABlockedNumber",
       {},
       {Raw(IaxBlock("JOHN DOE", "6135550199", "1405", "4165550000"))},
       Joined(IaxFields("JOHN DOE", "6135550199"), {"Ottawa, ON", "Blocked Number: SPAM CALLER"}),
       {CallLogLine("6135550199", "0321", "1405", "JOHN DOE")},
       true,
       IaxTail("4165550000")},
      {"LongNameLine",
       {},
       {Raw("\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 9055550111\r\nNAME = " + kLongName +
            "\r\n\r\n")},
       {"DATE = 0321", "TIME = 1405", "NMBR = 9055550111", "NAME = " + kLongName},
       {CallLogLine("9055550111", "0321", "1405", std::string(63, 'X'))},
       false},
  };
}

class CallerIdBlockTest : public ScreeningTest, public ::testing::WithParamInterface<OnlineCall> {
};

TEST_P(CallerIdBlockTest, ParsedScreenedAndLogged) { PlayOnline(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Blocks, CallerIdBlockTest, ::testing::ValuesIn(Blocks()),
                         [](const auto& info) { return info.param.name; });

// As once seen on the wire: a caller with a blocked name and a withheld
// number, then a caller with a number and no name. The first is logged and
// answered under its own name; the second rings and is logged without one.
TEST_F(ScreeningTest, WithheldBlockedNameThenANamelessCaller) {
  WriteLists();
  pid_t vexor = -1;
  ASSERT_TRUE(StartScreening(ScreenSettings{}, &vexor));
  ASSERT_TRUE(Mark("-- begin --"));
  ASSERT_EQ(sim_.Command(Raw(IaxBlock("CARD SERVICES", ""))), "ok");
  std::vector<std::string> calls = {CallLogLine("", "0321", "1405", "CARD SERVICES")};
  ASSERT_TRUE(WaitForCallLog(calls, 20000));
  ASSERT_NO_FATAL_FAILURE(ExpectHeldTenTicks());

  ASSERT_EQ(sim_.Command(Raw(IaxBlock("", "9055550177", "1406"))), "ok");
  calls.push_back(CallLogLine("9055550177", "0321", "1406", ""));
  ASSERT_TRUE(WaitForCallLog(calls, 20000));
  ASSERT_TRUE(Mark("-- end --"));

  std::vector<std::string> expected = IaxFields("CARD SERVICES", "");
  expected.insert(expected.end(), {"Blocked Name: CARD SERVICES", "Answering phone..."});
  expected = Joined(expected, IaxTail());
  expected.insert(expected.end(), {"OK", "Hanging up.", "OK"});
  expected = Joined(expected, Joined(IaxFields("", "9055550177", "1406"), IaxTail()));
  EXPECT_EQ(LogBetween("-- begin --", "-- end --"), expected);
  EXPECT_EQ(sim_.Count("host", "ATH1"), 1);
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")),
            calls[0] + "\r\n" + calls[1] + "\r\n");
}

// A block cut short (here its number line never came) belongs to a call
// that is over: some 8 s after its last field it is dropped, so the next
// caller, nameless, is not screened under its name.
TEST_F(ScreeningTest, ABlockCutShortIsDroppedBeforeTheNextCaller) {
  WriteLists();
  pid_t vexor = -1;
  ASSERT_TRUE(StartScreening(ScreenSettings{}, &vexor));
  ASSERT_TRUE(Mark("-- begin --"));
  long long sent = SteadyNowMs();
  ASSERT_EQ(sim_.Command(Raw("RING\r\n\r\nDATE=0321\r\nTIME=1405\r\nNAME=CARD SERVICES\r\n")),
            "ok");
  ASSERT_TRUE(run_.WaitForLog("] Incomplete caller ID dropped.\r\n", 20000)) << run_.Log();
  EXPECT_GE(SteadyNowMs() - sent, 8000);

  ASSERT_EQ(sim_.Command(Raw(IaxBlock("", "9055550177", "1406"))), "ok");
  std::vector<std::string> calls = {CallLogLine("9055550177", "0321", "1406", "")};
  ASSERT_TRUE(WaitForCallLog(calls, 20000));
  ASSERT_TRUE(Mark("-- end --"));
  ASSERT_TRUE(sim_.Barrier());
  EXPECT_EQ(sim_.Count("host", "ATH1"), 0);

  std::vector<std::string> expected = {"RING", "DATE=0321", "TIME=1405", "NAME=CARD SERVICES",
                                       "Incomplete caller ID dropped."};
  expected = Joined(expected, Joined(IaxFields("", "9055550177", "1406"), IaxTail()));
  EXPECT_EQ(LogBetween("-- begin --", "-- end --"), expected);
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")), calls[0] + "\r\n");
}

// The same kinds of block fed offline through vexor-send, one argument a
// line: empty arguments are no lines, and each block is screened as from the
// modem.
using CallerIdFeedTest = ScreeningTest;

TEST_F(CallerIdFeedTest, BlocksFedOfflineAreParsedAsFromTheModem) {
  WriteLists();
  run_.MapPorts({{1, sim_.Device()}});
  WriteSettings(0, ScreenSettings{});
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 30000)) << run_.Log() << run_.Errors();

  struct Fed {
    std::vector<std::string> lines;
    std::vector<std::string> logged;
    std::string callLine;
  };
  const Fed fed[] = {
      {{"", "DATE=0321", "", "TIME=1401", "NMBR=6135550199", "NAME=JOHN DOE", ""},
       {"DATE=0321", "TIME=1401", "NMBR=6135550199", "NAME=JOHN DOE", "Ottawa, ON",
        "Blocked Number: SPAM CALLER", "Answering phone..."},
       CallLogLine("6135550199", "0321", "1401", "JOHN DOE")},
      {{"date = 0321", "RING", "time 1402", "ddn = 9055550111", "name = CARD SERVICES"},
       {"date = 0321", "RING", "time 1402", "ddn = 9055550111", "name = CARD SERVICES",
        "Blocked Name: CARD SERVICES", "Answering phone..."},
       CallLogLine("9055550111", "0321", "1402", "CARD SERVICES")},
      {{"DATE = 0321", "TIME = 1403", "NMBR = P"},
       {"DATE = 0321", "TIME = 1403", "NMBR = P"},
       CallLogLine("P", "0321", "1403", "")},
  };
  std::vector<std::string> calls;
  for (const Fed& f : fed) {
    ASSERT_EQ(run_.Send(f.lines), 0) << ReadFileBytes(run_.SendOutputPath());
    calls.push_back(f.callLine);
    ASSERT_TRUE(WaitForCallLog(calls, 20000));
  }

  std::vector<std::string> texts = run_.LogTexts();
  for (const Fed& f : fed) {
    long long at = run_.LogIndex(f.logged[0]);
    ASSERT_GE(at, 0) << f.logged[0];
    ASSERT_LE(at + f.logged.size(), texts.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin() + at, texts.begin() + at + f.logged.size()),
              f.logged);
  }
  for (const std::string& text : texts) EXPECT_NE(text, "");
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(sim_.Count("host"), 0);
}

}  // namespace
