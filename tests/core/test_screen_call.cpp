/*
 * Drives ScreenCall() with made-up callers and checks its verdict, the lines it logs and the
 * reason text it hands back. The fixture writes small friend and block lists and opens them; the
 * tests then set switches in session.app, build a CallRecord with Call() and pass it in with an
 * area code. Session and ui live through a whole test, so table-driven tests note how many lines
 * exist before a call and compare only what came after. Together the tables pin down the order of
 * the rules: friend, blocked name, blocked number, the global blocks, and last the private and
 * unavailable callers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/app_context.h"
#include "lists/list_files.h"
#include "screening/screen_call.h"
#include "support/lists_fixture.h"

namespace {

// Lists where 4165551234 is both a friend and blocked, 9055550000 is blocked
// without a name, and the name TELEMARKETER is blocked.
class ScreenCallTest : public ListsTest {
 protected:
  // The base SetUp() has to run first, and the lists must be on disk before Open().
  void SetUp() override {
    ListsTest::SetUp();
    // The friend entry carries another name than the blocked entry for the same number, so the
    // logged text shows which list decided.
    Write("friend_numbers.txt", "4165551234  01/02/20  MOM\r\n");
    Write("block_numbers.txt",
          "4165551234  01/02/20  ALSO BLOCKED\r\n"
          "6135550000  01/02/20  BAD GUY\r\n"
          "9055550000  01/02/20\r\n");
    // The second name is made of printf conversions. Were it ever used as a format instead of as
    // data, the logged line would not come out as written here.
    Write("block_names.txt", "TELEMARKETER\r\n%s%n%x%%\r\n");
    Open();
  }
};

// Builds the record of one caller. Clearing it first gives the bytes after each string a known
// value, which matters where a test compares whole records.
CallRecord Call(const char* number, const char* name) {
  CallRecord record;
  std::memset(&record, 0, sizeof record);
  std::strcpy(record.date, "0321");
  std::strcpy(record.time, "1405");
  // The field size bounds the copy, so a longer text is cut and still terminated; "%s" keeps a
  // name such as "%s%n%x%%" plain data.
  std::snprintf(record.number, sizeof record.number, "%s", number);
  std::snprintf(record.name, sizeof record.name, "%s", name);
  return record;
}

TEST_F(ScreenCallTest, ListsDecideInTheirFixedOrderAndLogTheFirstHit) {
  struct Case {
    const char* what;
    const char* number;
    const char* name;
    int result;
    // Holds one line at most in this table: a caller on several lists is logged for the first hit
    // alone.
    std::vector<std::string> logged;
  } cases[] = {
      {"friend and blocked number", "4165551234", "SOMEONE", SCREEN_FRIEND, {"Friend:  MOM"}},
      {"friend with a blocked name", "4165551234", "TELEMARKETER", SCREEN_FRIEND, {"Friend:  MOM"}},
      {"friend with the long-distance 1", "14165551234", "", SCREEN_FRIEND, {"Friend:  MOM"}},
      {"blocked name before blocked number", "6135550000", "TELEMARKETER", SCREEN_BLOCK,
       {"Blocked Name: TELEMARKETER"}},
      {"blocked number", "6135550000", "ANYONE", SCREEN_BLOCK, {"Blocked Number: BAD GUY"}},
      {"blocked number without a name", "9055550000", "ANYONE", SCREEN_BLOCK,
       {"Blocked Number: (noname)"}},
      {"name of percent signs, verbatim", "2125550000", "%s%n%x%%", SCREEN_BLOCK,
       {"Blocked Name: %s%n%x%%"}},
      {"nothing", "2125550000", "ANYONE", SCREEN_RING, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Marks the end of the earlier cases' lines. The slice below relies on ListTexts() giving one
    // text for each ui line.
    size_t before = ui.Lines().size();
    CallRecord record = Call(c.number, c.name);
    EXPECT_EQ(ScreenCall(session, &record, 0), c.result);
    std::vector<std::string> texts = ListTexts();
    EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(before), texts.end()), c.logged);
  }
  // Level 2: the program log holds the same lines.
  std::vector<std::string> log = LogTexts();
  // Seven of the eight cases log a line and the last one rings silently, so index 6 is the name of
  // percent signs.
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[6], "Blocked Name: %s%n%x%%");
}

TEST_F(ScreenCallTest, GlobalBlocksFollowTheirSettingsAndLogNothing) {
  struct Case {
    const char* what;
    int hang800, hang900, nameEqNumber;
    // Handed to ScreenCall() apart from the number, and it alone selects the toll-free and premium
    // rules: 8885551234 with area code 0 rings though both switches are on.
    int areaCode;
    const char* number;
    const char* name;
    int result;
  } cases[] = {
      {"888 toll-free", 1, 0, 0, 888, "8885551234", "X", SCREEN_BLOCK},
      {"899 is not", 1, 0, 0, 899, "8995551234", "X", SCREEN_RING},
      {"811 is not", 1, 0, 0, 811, "8115551234", "X", SCREEN_RING},
      {"no area code", 1, 1, 0, 0, "8885551234", "X", SCREEN_RING},
      {"toll-free off", 0, 1, 1, 800, "8005551234", "X", SCREEN_RING},
      {"900", 0, 1, 0, 900, "9005551234", "X", SCREEN_BLOCK},
      {"976", 0, 1, 0, 976, "9765551234", "X", SCREEN_BLOCK},
      {"901", 0, 1, 0, 901, "9015551234", "X", SCREEN_RING},
      {"premium off", 1, 0, 1, 900, "9005551234", "X", SCREEN_RING},
      {"name is the number", 0, 0, 1, 0, "3105551234", "3105551234", SCREEN_BLOCK},
      {"same digits with blanks", 0, 0, 1, 0, "3105551234", "310 555 1234", SCREEN_RING},
      {"letter case counts", 0, 0, 1, 0, "ABC", "abc", SCREEN_RING},
      {"empty name", 1, 1, 1, 0, "3105551234", "", SCREEN_RING},
      {"name equals number off", 0, 0, 0, 0, "3105551234", "3105551234", SCREEN_RING},
      {"a friend beats toll-free", 1, 1, 1, 800, "4165551234", "4165551234", SCREEN_FRIEND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case sets all three switches, so nothing carries over from the case before.
    session.app.hang800 = c.hang800;
    session.app.hang900 = c.hang900;
    session.app.nameEqNumber = c.nameEqNumber;
    CallRecord record = Call(c.number, c.name);
    EXPECT_EQ(ScreenCall(session, &record, c.areaCode), c.result);
  }
  // Looks at the lines of all the cases at once: the blocks above add none, and the single line
  // comes from the friend in the last case.
  std::vector<std::string> texts = ListTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Friend:  MOM");
}

// Withheld and unavailable callers come after every other test, so a list or
// a global block decides first; the number "P" or "O", or none at all (then
// the name "O" tells an unavailable caller from a private one), is what
// they go by, in the case the modem sent.
TEST_F(ScreenCallTest, PrivateAndUnavailableCallersFollowTheirSettingsAfterTheOtherTests) {
  // The switch for the other kind of caller is often on in the cases that ring, which shows that
  // neither switch acts for the other. In the last case the empty log tells that
  // name-equals-number decided, since the private rule would have logged a line.
  struct Case {
    const char* what;
    int blockPrivate, blockUnavailable, nameEqNumber;
    const char* number;
    const char* name;
    int result;
    std::vector<std::string> logged;
  } cases[] = {
      {"P", 1, 0, 0, "P", "", SCREEN_BLOCK, {"Blocked Private Caller"}},
      {"P named P", 1, 0, 0, "P", "P", SCREEN_BLOCK, {"Blocked Private Caller"}},
      {"P named O: the number decides", 1, 0, 0, "P", "O", SCREEN_BLOCK,
       {"Blocked Private Caller"}},
      {"P with private off", 0, 1, 0, "P", "P", SCREEN_RING, {}},
      {"no number", 1, 0, 0, "", "", SCREEN_BLOCK, {"Blocked Private Caller"}},
      {"no number with a name", 1, 0, 0, "", "JOHN DOE", SCREEN_BLOCK,
       {"Blocked Private Caller"}},
      {"no number named P", 1, 0, 0, "", "P", SCREEN_BLOCK, {"Blocked Private Caller"}},
      {"no number with private off", 0, 1, 0, "", "JOHN DOE", SCREEN_RING, {}},
      {"O", 0, 1, 0, "O", "", SCREEN_BLOCK, {"Blocked Unavailable Caller"}},
      {"O named O", 0, 1, 0, "O", "O", SCREEN_BLOCK, {"Blocked Unavailable Caller"}},
      {"O with unavailable off", 1, 0, 0, "O", "O", SCREEN_RING, {}},
      {"no number named O", 0, 1, 0, "", "O", SCREEN_BLOCK, {"Blocked Unavailable Caller"}},
      {"no number named O is not private", 1, 0, 0, "", "O", SCREEN_RING, {}},
      {"both on, P", 1, 1, 0, "P", "P", SCREEN_BLOCK, {"Blocked Private Caller"}},
      {"both on, O", 1, 1, 0, "O", "O", SCREEN_BLOCK, {"Blocked Unavailable Caller"}},
      {"any non-zero value is on", -1, 7, 0, "O", "", SCREEN_BLOCK,
       {"Blocked Unavailable Caller"}},
      {"both off", 0, 0, 0, "P", "P", SCREEN_RING, {}},
      {"a number named P", 1, 1, 0, "2125550000", "P", SCREEN_RING, {}},
      {"a number named O", 1, 1, 0, "2125550000", "O", SCREEN_RING, {}},
      {"letter case counts", 1, 1, 0, "p", "o", SCREEN_RING, {}},
      {"P followed by more", 1, 1, 0, "PRIVATE", "", SCREEN_RING, {}},
      {"a blocked name decides first", 1, 1, 0, "P", "TELEMARKETER", SCREEN_BLOCK,
       {"Blocked Name: TELEMARKETER"}},
      {"a friend named P rings", 1, 1, 0, "4165551234", "P", SCREEN_FRIEND, {"Friend:  MOM"}},
      {"a blocked number named O", 1, 1, 0, "6135550000", "O", SCREEN_BLOCK,
       {"Blocked Number: BAD GUY"}},
      {"name equals number decides first, silently", 1, 1, 1, "P", "P", SCREEN_BLOCK, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.app.blockPrivate = c.blockPrivate;
    session.app.blockUnavailable = c.blockUnavailable;
    session.app.nameEqNumber = c.nameEqNumber;
    size_t before = ui.Lines().size();
    CallRecord record = Call(c.number, c.name);
    // Copied before the call because ScreenCall() gets the record by address; the comparison below
    // covers every byte, not just the strings.
    CallRecord sent = record;
    EXPECT_EQ(ScreenCall(session, &record, 0), c.result);
    std::vector<std::string> texts = ListTexts();
    EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(before), texts.end()),
              c.logged);
    // The call stays as the modem sent it, for the window and the call log.
    EXPECT_EQ(std::memcmp(&record, &sent, sizeof record), 0);
  }
}

// The number stays the same and is on no list, so the area code alone makes the difference.
TEST_F(ScreenCallTest, EveryTollFreeCodeBlocks) {
  session.app.hang800 = 1;
  for (int code : {800, 822, 833, 844, 855, 866, 877, 880, 881, 882, 888}) {
    CallRecord record = Call("2125550000", "X");
    EXPECT_EQ(ScreenCall(session, &record, code), SCREEN_BLOCK) << code;
  }
  // Near misses: 880 to 882 block but 883, 887 and 889 ring, so neither a range nor a digit
  // pattern can stand in for the exact codes. 976 belongs to the premium switch, not to this one.
  for (int code : {801, 823, 843, 870, 883, 887, 889, 976}) {
    CallRecord record = Call("2125550000", "X");
    EXPECT_EQ(ScreenCall(session, &record, code), SCREEN_RING) << code;
  }
}

// With the lists open this caller would be a friend, and both its name and number are blocked.
// Ringing therefore shows that no list was consulted, and the second call that the toll-free rule
// still runs.
TEST_F(ScreenCallTest, MissingListsCountAsNotListedAndTheOtherTestsStillRun) {
  CloseLists(session);
  session.app.hang800 = 1;
  CallRecord record = Call("4165551234", "TELEMARKETER");
  EXPECT_EQ(ScreenCall(session, &record, 0), SCREEN_RING);
  EXPECT_EQ(ScreenCall(session, &record, 800), SCREEN_BLOCK);
  EXPECT_TRUE(ui.Lines().empty());
}

TEST_F(ScreenCallTest, UnterminatedFieldsAreReadWithinTheirSize) {
  // Makes ScreenCall() compare both unterminated fields. As every byte is '7', they can differ
  // only in length, so ringing means each was read to its own limit and no further.
  session.app.nameEqNumber = 1;
  CallRecord record;
  std::memset(&record, '7', sizeof record);  // no terminator anywhere
  EXPECT_EQ(ScreenCall(session, &record, 0), SCREEN_RING);
}

}  // namespace

// The reason a call's listeners get: the line the decision logged, word for
// word, or for the silent blocks a short name of the rule; nothing for a
// call that rings, whatever the buffer held before.
TEST_F(ScreenCallTest, TheReasonIsTheLoggedLineOrNamesTheSilentRule) {
  // All the switches stay on for the whole table, so each reason names the first rule that
  // applies, and the last case rings because none does.
  session.app.hang800 = 1;
  session.app.hang900 = 1;
  session.app.nameEqNumber = 1;
  session.app.blockPrivate = 1;
  session.app.blockUnavailable = 1;
  struct Case {
    const char* number;
    const char* name;
    int areaCode;
    int result;
    const char* reason;
    // Whether the reason also appears as a line in the list; false for the silent rules and for a
    // call that rings.
    bool logged;
  } cases[] = {
      {"4165551234", "SOMEONE", 0, SCREEN_FRIEND, "Friend:  MOM", true},
      {"6135550000", "TELEMARKETER", 0, SCREEN_BLOCK, "Blocked Name: TELEMARKETER", true},
      {"9055550000", "ANYONE", 0, SCREEN_BLOCK, "Blocked Number: (noname)", true},
      {"8885551234", "X", 888, SCREEN_BLOCK, "Toll free", false},
      {"9765551234", "X", 976, SCREEN_BLOCK, "Premium rate", false},
      {"3105551234", "3105551234", 0, SCREEN_BLOCK, "Name is number", false},
      {"P", "", 0, SCREEN_BLOCK, "Blocked Private Caller", true},
      {"O", "", 0, SCREEN_BLOCK, "Blocked Unavailable Caller", true},
      {"2125550000", "ANYONE", 0, SCREEN_RING, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    size_t before = ui.Lines().size();
    CallRecord record = Call(c.number, c.name);
    char reason[kScreenReasonSize];
    // Filled with non-zero bytes so that a reason left unwritten or unterminated would show, above
    // all the empty one of a ringing call.
    std::memset(reason, 'x', sizeof reason);
    EXPECT_EQ(ScreenCall(session, &record, c.areaCode, reason), c.result);
    EXPECT_STREQ(reason, c.reason);
    std::vector<std::string> texts = ListTexts();
    std::vector<std::string> logged(texts.begin() + static_cast<long>(before), texts.end());
    // Either exactly one line, equal to the reason, or none at all.
    EXPECT_EQ(logged, c.logged ? std::vector<std::string>{c.reason} : std::vector<std::string>{});
  }
}
