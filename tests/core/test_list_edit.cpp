/*
 * Checks how a row of the call list becomes a clipboard number, a blocked name, a blocked number
 * or a friend, and what the user is told about it. The usual path is to write list files in a
 * temporary folder, open them into the fixture's session, run one action, then compare boxes,
 * beeps, counters, log lines and the bytes on disk. The fixture's ui stands in for the window and
 * keeps what it was told, so loops clear it between cases. Tests that open the lists repeatedly
 * close them at the end of each round, because the next round rewrites the files first. Later
 * tests make saving fail, through a replaced rename or a full disk, and follow the unsaved entry
 * until the next add or shutdown.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/app_context.h"
#include "lists/list_edit.h"
#include "lists/list_files.h"
#include "lists/lookups.h"
#include "lists/memfile.h"
#include "platform/syscalls.h"
#include "support/lists_fixture.h"
#include "support/small_disk.h"
#include "support/stderr_capture.h"

namespace {

// The main window's 256-byte row buffer holding text.
RowText Row(const std::string& text) {
  // The caller owns the buffer and hands it to the action under test. Text of 256 characters or
  // more would be cut to 255 plus the terminating zero.
  RowText row(new char[256]);
  std::snprintf(row.get(), 256, "%s", text.c_str());
  return row;
}

CallRecord Parsed(const std::string& line, int* result) {
  CallRecord record;
  // The fill byte makes untouched fields recognisable: if the parser turns a line down by its
  // length, number[0] is still 0x5a afterwards.
  std::memset(&record, 0x5a, sizeof record);
  *result = ParseCallLogLine(line.c_str(), &record);
  return record;
}

// The shared example has ten digits, so no leading 1 is dropped, and its number sorts between the
// two entries of kNumbers: 4165550000, 4165551234, 9055550000.
const std::string kSmith = CallLine("4165551234", "03/21/24", "14:05", "SMITH JOHN");

// --- Reading a call line back ---------------------------------------------------

TEST(ParseCallLogLine, ReadsTheColumnsOfACallLine) {
  // Fields are cut by column, and the result tells separately whether the number column holds
  // digits or blanks. The program-log line shows both: its first 20 characters, "[14:05:12]
  // Answering", land in number, characters 20 to 25 are skipped, and "..." from character 26
  // becomes the date, yet the result is 0. An empty name leaves 43 characters, so 66 name
  // characters make 109, the longest line accepted, of which 63 fit the name field.
  struct Case {
    const char* what;
    std::string line;
    int result;
    const char* number;
    const char* date;
    const char* time;
    std::string name;
  } cases[] = {
      {"the example", kSmith, 1, "4165551234", "03/21/24", "14:05", "SMITH JOHN"},
      {"no name (43 characters)", CallLine("4165551234", "03/21/24", "14:05", ""), 1, "4165551234",
       "03/21/24", "14:05", ""},
      {"eleven digits", CallLine("14165551234", "03/21/24", "14:05", "X"), 1, "14165551234", "03/21/24",
       "14:05", "X"},
      {"23 digits keep their first 20", CallLine(std::string(23, '7'), "03/21/24", "14:05", "X"), 1,
       "77777777777777777777", "03/21/24", "14:05", "X"},
      {"blank number", CallLine("", "03/21/24", "14:05", "X"), 1, "", "03/21/24", "14:05", "X"},
      {"dashes", CallLine("416-555-1234", "03/21/24", "14:05", "X"), 0, "416-555-1234", "03/21/24",
       "14:05", "X"},
      {"program-log line", "[14:05:12] Answering phone...", 0, "[14:05:12] Answering", "...", "", ""},
      {"27 characters", std::string(26, ' ') + "0", 1, "", "0", "", ""},
      {"name cut to 63", CallLine("4165551234", "03/21/24", "14:05", std::string(66, 'N')), 1,
       "4165551234", "03/21/24", "14:05", std::string(63, 'N')},
      {"percent signs", CallLine("4165551234", "03/21/24", "14:05", "%s%n"), 1, "4165551234",
       "03/21/24", "14:05", "%s%n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int result = -1;
    // Even the rows with result 0 have their fields compared, because AddBlockedNumber and
    // AddFriend offer such half-read fields in the dialog.
    CallRecord record = Parsed(c.line, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_STREQ(record.number, c.number);
    EXPECT_STREQ(record.date, c.date);
    EXPECT_STREQ(record.time, c.time);
    EXPECT_EQ(std::string(record.name), c.name);
  }
}

TEST(ParseCallLogLine, LinesOutsideTwentySevenToOneHundredNineLeaveTheRecordAlone) {
  // 26 and 110 are the nearest lengths outside the accepted range; the shortest one inside it, 27,
  // is a row of the column test.
  for (size_t length : {0u, 1u, 26u, 110u, 200u}) {
    int result = -1;
    CallRecord record = Parsed(std::string(length, '4'), &result);
    EXPECT_EQ(result, 0) << length;
    // The fill byte from Parsed is still there, so the parser gave up before writing to the
    // record.
    EXPECT_EQ(record.number[0], 0x5a) << length;
  }
  int result = -1;
  // The upper limit counts as inside. The number column is twenty 4s, which are digits, so the
  // result is 1.
  Parsed(std::string(109, '4'), &result);
  EXPECT_EQ(result, 1);
  // A null line is answered with 0 before the record is needed, so the record may be null as well.
  EXPECT_EQ(ParseCallLogLine(nullptr, nullptr), 0);
}

// --- Copying a number -------------------------------------------------------------

using ListEdit = ListsTest;

// Copying is stricter than parsing: a call line without a name has 43 characters, so 57 name
// characters give the accepted 100 and 58 give 101, which is refused although the parser takes up
// to 109. The leading 1 goes only from an eleven-digit number; 1416555123 has ten digits and keeps
// it.
TEST_F(ListEdit, CopyNumberPutsTheTenDigitsOnTheClipboardOrBeeps) {
  struct Case {
    const char* what;
    bool hasRow;
    std::string row;
    std::vector<std::string> clipboard;
  } cases[] = {
      {"the example", true, kSmith, {"4165551234"}},
      {"the long-distance 1 is dropped", true, CallLine("14165551234", "03/21/24", "14:05", "X"),
       {"4165551234"}},
      {"a 1 on a shorter number stays", true, CallLine("1416555123", "03/21/24", "14:05", "X"),
       {"1416555123"}},
      {"100 characters", true, CallLine("4165551234", "03/21/24", "14:05", std::string(57, 'N')),
       {"4165551234"}},
      {"101 characters", true, CallLine("4165551234", "03/21/24", "14:05", std::string(58, 'N')), {}},
      {"dashes", true, CallLine("416-555-1234", "03/21/24", "14:05", "X"), {}},
      {"program-log line", true, "[14:05:12] Answering phone...", {}},
      {"empty row", true, "", {}},
      {"no row", false, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The recording ui is shared by the cases, so what the previous one copied or beeped has to go
    // first.
    ui.clipboard.clear();
    ui.beeps.clear();
    // A default-built RowText carries no buffer; it stands for the action being called with no row
    // selected.
    CopyNumber(c.hasRow ? Row(c.row) : RowText());
    EXPECT_EQ(ui.clipboard, c.clipboard);
    // The expected beep follows from the expected clipboard: no text copied means exactly one
    // warning beep, and copied text means silence.
    EXPECT_EQ(ui.beeps, c.clipboard.empty() ? std::vector<BoxIcon>{BOX_ICON_WARNING} : std::vector<BoxIcon>{});
    EXPECT_TRUE(ui.boxes.empty());
  }
}

TEST_F(ListEdit, CopyNumberBeepsWhenTheClipboardRefuses) {
  // With a result of 0 the front end reports that it did not take the text, and the user must hear
  // the same beep as for an unusable row.
  ui.clipboardResult = 0;
  CopyNumber(Row(kSmith));
  EXPECT_EQ(ui.beeps, std::vector<BoxIcon>{BOX_ICON_WARNING});
  EXPECT_TRUE(ui.boxes.empty());
}

// --- Blocking a name ----------------------------------------------------------------

TEST_F(ListEdit, BlockedNameGoesInCaseInsensitiveOrderAndToDiskAtOnce) {
  // The underscore case fixes which way case is folded. '_' is 95, between 'A' (65) and 'a' (97),
  // so "_X" comes before "ADAMS" only if letters are compared as lower case. A name equal but for
  // its case, such as "smith" after "SMITH", is still added and goes behind the existing one. A
  // last line without an end first receives CR LF, even in a list that otherwise uses CR alone.
  struct Case {
    const char* what;
    std::string before;
    std::string name;
    std::string after;
  } cases[] = {
      {"between SMITH and Young", "Adams\r\nJones\r\nSMITH\r\nYoung\r\n", "smith",
       "Adams\r\nJones\r\nSMITH\r\nsmith\r\nYoung\r\n"},
      {"first", "Jones\r\n", "adams", "adams\r\nJones\r\n"},
      {"last", "Adams\r\n", "Young", "Adams\r\nYoung\r\n"},
      {"empty list", "", "SMITH JOHN", "SMITH JOHN\r\n"},
      {"a leading empty line is not the place", "\r\nYoung\r\n", "Adams", "\r\nAdams\r\nYoung\r\n"},
      {"underscore sorts before letters", "ADAMS\r\n", "_X", "_X\r\nADAMS\r\n"},
      {"last line without a line end", "Adams\r\nJones", "Young", "Adams\r\nJones\r\nYoung\r\n"},
      {"CR-only list without a last end", "Adams\rJones", "Young", "Adams\rJones\r\nYoung\r\n"},
      {"a name of 60 characters", "", std::string(60, 'N'), std::string(60, 'N') + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("block_names.txt", c.before);
    Open();
    // The count is taken after opening because the lists differ in size; the check below needs
    // only the difference of one.
    int count = session.blockedNameCount;
    ui.boxes.clear();
    AddBlockedName(session, Row(CallLine("4165551234", "03/21/24", "14:05", c.name)));
    EXPECT_EQ(Read("block_names.txt"), c.after);  // before shutdown
    EXPECT_EQ(session.blockedNameCount, count + 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, c.name + " inserted on database.");
    EXPECT_EQ(ui.boxes[0].title, "Vexor");
    EXPECT_EQ(ui.boxes[0].icon, BOX_ICON_INFORMATION);
    EXPECT_EQ(IsBlockedName(session, c.name.c_str()), 1);  // the next call already sees it
    EXPECT_TRUE(ui.beeps.empty());
    // Closing inside the loop ends this session's hold on the lists before the next case writes a
    // new file and opens it.
    CloseLists(session);
  }
}

// Two kinds of refusal are kept apart: a row that gives no usable name gets a warning beep and no
// box, while a name already listed or a list that is not there gets an information box and no
// beep.
TEST_F(ListEdit, BlockedNameRefusalsInsertNothing) {
  struct Case {
    const char* what;
    bool listAvailable;
    bool hasRow;
    std::string row;
    std::vector<BoxIcon> beeps;
    std::string box;  // empty: none
  } cases[] = {
      {"not a call line", true, true, CallLine("416-555-1234", "03/21/24", "14:05", "X"),
       {BOX_ICON_WARNING}, ""},
      {"too short", true, true, "4165551234", {BOX_ICON_WARNING}, ""},
      {"no row", true, false, "", {BOX_ICON_WARNING}, ""},
      {"a call without a name", true, true, CallLine("4165551234", "03/21/24", "14:05", ""),
       {BOX_ICON_WARNING}, ""},
      {"already there", true, true, CallLine("4165551234", "03/21/24", "14:05", "Jones"), {},
       "Jones is already in the database."},
      {"list not available", false, true, kSmith, {}, "Database not available"},
  };
  // The same two names serve for the duplicate case and as the bytes that must be unchanged in
  // memory and on disk.
  const std::string list = "Adams\r\nJones\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("block_names.txt", list);
    Open();
    if (!c.listAvailable) {
      // Closing the list and clearing its pointer produces the state the action reports as
      // "Database not available". The pointer must be cleared too, or the session would still
      // refer to a closed list.
      mclose(session.app.blockedNames, 0, 1);
      session.app.blockedNames = nullptr;
    }
    int count = session.blockedNameCount;
    ui.boxes.clear();
    ui.beeps.clear();
    AddBlockedName(session, c.hasRow ? Row(c.row) : RowText());
    EXPECT_EQ(ui.beeps, c.beeps);
    if (c.box.empty()) {
      EXPECT_TRUE(ui.boxes.empty());
    } else {
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.boxes[0].text, c.box);
      EXPECT_EQ(ui.boxes[0].icon, BOX_ICON_INFORMATION);
    }
    EXPECT_EQ(session.blockedNameCount, count);
    // In the last case the list is gone, so there is no buffer to look at and the file check after
    // closing has to be enough.
    if (session.app.blockedNames) {
      // The comparison goes by the list's own length, so stray bytes added at the end would show
      // up as well.
      EXPECT_EQ(std::string(session.app.blockedNames->buffer, session.app.blockedNames->length),
                list);
    }
    CloseLists(session);
    EXPECT_EQ(Read("block_names.txt"), list);
  }
}

// Patterns share the ordering and the immediate save of plain names. '*' is 42 and sorts before
// the letters, so "*SPAM*" comes before "Adams", while "V*" is placed by its V, between "Adams"
// and "WINDSOR". A star at the start or the end is a wildcard; one in the middle, as in "A*B", is
// an ordinary character that the caller's name must contain as well.
TEST_F(ListEdit, NamePatternIsAddedLikeABlockedName) {
  struct Case {
    const char* what;
    std::string before;
    std::string pattern;
    std::string after;
    std::string caller;  // a name the list blocks once the pattern is in
  } cases[] = {
      {"contains, before the letters", "Adams\r\nYoung\r\n", "*SPAM*",
       "*SPAM*\r\nAdams\r\nYoung\r\n", "NO SPAM HERE"},
      {"begins with, in case-blind order", "Adams\r\nWINDSOR\r\n", "V*",
       "Adams\r\nV*\r\nWINDSOR\r\n", "VOICE"},
      {"ends with", "Adams\r\n", "*CALLER", "*CALLER\r\nAdams\r\n", "WIRELESS CALLER"},
      {"at the end", "Adams\r\n", "Z*", "Adams\r\nZ*\r\n", "ZED"},
      {"a star inside stays as typed", "", "A*B", "A*B\r\n", "A*B"},
      {"the longest", "", "*" + std::string(62, 'Q'), "*" + std::string(62, 'Q') + "\r\n",
       "A" + std::string(62, 'Q')},
      {"no star is an exact name", "", "JONES", "JONES\r\n", "JONES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("block_names.txt", c.before);
    Open();
    int count = session.blockedNameCount;
    ui.boxes.clear();
    // The caller must pass freely before the add; otherwise the match afterwards would not prove
    // that the new pattern caused it.
    EXPECT_EQ(IsBlockedName(session, c.caller.c_str()), 0);
    AddBlockedNamePattern(session, c.pattern.c_str());
    EXPECT_EQ(Read("block_names.txt"), c.after);
    EXPECT_EQ(session.blockedNameCount, count + 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, c.pattern + " inserted on database.");
    EXPECT_EQ(ui.boxes[0].icon, BOX_ICON_INFORMATION);
    EXPECT_EQ(IsBlockedName(session, c.caller.c_str()), 1);
    EXPECT_TRUE(ui.beeps.empty());
    CloseLists(session);
  }
}

// The length limit is 63 characters including the star: one star and 62 letters are accepted in
// the test above, one star and 63 letters are refused here. A pattern of nothing but stars is
// refused however many there are.
TEST_F(ListEdit, NamePatternRefusalsInsertNothing) {
  struct Case {
    const char* what;
    bool listAvailable;
    std::string pattern;
    std::vector<BoxIcon> beeps;
    std::string box;  // empty: none
  } cases[] = {
      {"empty", true, "", {BOX_ICON_WARNING}, ""},
      {"one star", true, "*", {BOX_ICON_WARNING}, ""},
      {"stars only", true, "****", {BOX_ICON_WARNING}, ""},
      {"longer than 63", true, "*" + std::string(63, 'Q'), {BOX_ICON_WARNING}, ""},
      {"the same pattern", true, "*SPAM*", {}, "*SPAM* is already in the database."},
      {"one a line covers already", true, "SPAM*", {}, "SPAM* is already in the database."},
      {"an exact name there", true, "Jones", {}, "Jones is already in the database."},
      {"list not available", false, "*X*", {}, "Database not available"},
  };
  // "*SPAM*" in the list also covers the typed text "SPAM*", because the lookup treats what was
  // typed as a name, and that name contains SPAM. The box then quotes the typed text, not the line
  // that covers it.
  const std::string list = "*SPAM*\r\nAdams\r\nJones\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("block_names.txt", list);
    Open();
    if (!c.listAvailable) {
      mclose(session.app.blockedNames, 0, 1);
      session.app.blockedNames = nullptr;
    }
    int count = session.blockedNameCount;
    ui.boxes.clear();
    ui.beeps.clear();
    AddBlockedNamePattern(session, c.pattern.c_str());
    EXPECT_EQ(ui.beeps, c.beeps);
    if (c.box.empty()) {
      EXPECT_TRUE(ui.boxes.empty());
    } else {
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.boxes[0].text, c.box);
      EXPECT_EQ(ui.boxes[0].icon, BOX_ICON_INFORMATION);
    }
    EXPECT_EQ(session.blockedNameCount, count);
    // The close comes before the file is read, so a save made at shutdown would be caught too.
    CloseLists(session);
    EXPECT_EQ(Read("block_names.txt"), list);
  }
}

// --- Blocking a number, adding a friend ------------------------------------------

const std::string kNumbers =
    "4165550000  01/02/20  FIRST\r\n"
    "9055550000  01/02/20  LAST\r\n";

// Keeps the record the dialog was opened with and answers as told.
struct DialogScript {
  // 1 accepts the dialog, 0 cancels it; the value is handed back to the action unchanged.
  int answer = 1;
  // Holds the fields as the action filled them in, before any typing is applied.
  CallRecord seen{};
  ManualVariant variant = MANUAL_BLOCK_NUMBER;
  // Fields the "user" types over the filled-in ones (nullptr: left as filled).
  const char* number = nullptr;
  const char* name = nullptr;
};

// The callback refers to the script instead of copying it, so a test can change number, name or
// answer between two actions. The script must therefore live until the last action that may open
// the dialog.
void Answer(RecordingFrontEnd& ui, DialogScript& script) {
  ui.dialog = [&script](ManualVariant variant, CallRecord* record) {
    // The copy has to come before the typed values, or tests could not tell what the action
    // offered from what the "user" entered.
    script.seen = *record;
    script.variant = variant;
    // A cancelled dialog leaves the record as it was, even if the script names values to type.
    if (script.answer) {
      if (script.number) std::snprintf(record->number, sizeof record->number, "%s", script.number);
      if (script.name) std::snprintf(record->name, sizeof record->name, "%s", script.name);
    }
    return script.answer;
  };
}

// The row has eleven digits, and the dialog already shows ten: 16135551234 is offered as
// 6135551234. The stored line has the number, the call's own date and the name, separated by two
// spaces; the time is shown in the dialog but not stored.
TEST_F(ListEdit, BlockNumberFromACallLineOffersTheCallAndInsertsInOrder) {
  Write("block_numbers.txt", kNumbers);
  Open();
  DialogScript script;
  Answer(ui, script);
  AddBlockedNumber(session, Row(CallLine("16135551234", "03/19/24", "09:30", "SMITH JOHN")));

  EXPECT_EQ(ui.dialogCalls, 1);
  EXPECT_EQ(script.variant, MANUAL_BLOCK_NUMBER);
  EXPECT_STREQ(script.seen.number, "6135551234");
  EXPECT_STREQ(script.seen.date, "03/19/24");
  EXPECT_STREQ(script.seen.time, "09:30");
  EXPECT_STREQ(script.seen.name, "SMITH JOHN");

  EXPECT_EQ(Read("block_numbers.txt"),
            "4165550000  01/02/20  FIRST\r\n"
            "6135551234  03/19/24  SMITH JOHN\r\n"
            "9055550000  01/02/20  LAST\r\n");
  EXPECT_EQ(session.blockedNumberCount, 3);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "6135551234 inserted on database.");
  EXPECT_EQ(ui.boxes[0].icon, BOX_ICON_INFORMATION);
  char name[64];
  // The new entry is found in the open session without reloading, and its name is copied into the
  // caller's buffer.
  EXPECT_EQ(IsBlockedNumber(session, "6135551234", name), 1);
  EXPECT_STREQ(name, "SMITH JOHN");

  // Typed again from the File menu: met by the scan, a beep and nothing more.
  ui.boxes.clear();
  // With no row there is no number to look up before the dialog opens, so the duplicate is
  // discovered only when the typed entry is being inserted. This path answers with a beep, unlike
  // the lookup before the dialog, which shows a box.
  script.number = "6135551234";
  script.name = "AGAIN";
  AddBlockedNumber(session, RowText());
  EXPECT_EQ(ui.beeps, std::vector<BoxIcon>{BOX_ICON_WARNING});
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(session.blockedNumberCount, 3);
  EXPECT_EQ(Read("block_numbers.txt").find("AGAIN"), std::string::npos);
}

TEST_F(ListEdit, RangesGoInByteOrderWithTheWildcardAfterTheDigits) {
  const std::string before =
      "4165551234  01/02/20  EXACT\r\n"
      "4165560000  01/02/20  NEXT EXCHANGE\r\n"
      "9055550000  01/02/20  LAST\r\n";
  Write("block_numbers.txt", before);
  Write("friend_numbers.txt", before);
  Open();
  DialogScript script;
  Answer(ui, script);
  // The ranges are entered in an order different from their final one, so their places must come
  // from comparison and not from the order of adding.
  for (const char* range : {"416555????", "41655?????", "4165551???"}) {
    script.number = range;
    script.name = "RANGE";
    AddBlockedNumber(session, RowText());
    script.name = "FRIENDS";
    AddFriend(session, RowText());
  }
  EXPECT_TRUE(ui.beeps.empty());
  EXPECT_EQ(session.blockedNumberCount, 6);
  EXPECT_EQ(session.friendCount, 6);
  // '?' is 63, past '9': a range follows every exact entry it shares a prefix with.
  EXPECT_EQ(Read("block_numbers.txt"),
            "4165551234  01/02/20  EXACT\r\n"
            "4165551???  03/21/24  RANGE\r\n"
            "416555????  03/21/24  RANGE\r\n"
            "4165560000  01/02/20  NEXT EXCHANGE\r\n"
            "41655?????  03/21/24  RANGE\r\n"
            "9055550000  01/02/20  LAST\r\n");
  EXPECT_EQ(Read("friend_numbers.txt"),
            "4165551234  01/02/20  EXACT\r\n"
            "4165551???  03/21/24  FRIENDS\r\n"
            "416555????  03/21/24  FRIENDS\r\n"
            "4165560000  01/02/20  NEXT EXCHANGE\r\n"
            "41655?????  03/21/24  FRIENDS\r\n"
            "9055550000  01/02/20  LAST\r\n");
  ASSERT_FALSE(ui.boxes.empty());
  // The loop adds to the blocked numbers first and the friends second, so boxes 0 and 1 belong to
  // the same range. The friend's box also names the person.
  EXPECT_EQ(ui.boxes[0].text, "416555???? inserted on database.");
  EXPECT_EQ(ui.boxes[1].text, "416555???? / FRIENDS inserted on database.");

  // The same range again is met by the scan: a beep, nothing inserted.
  ui.boxes.clear();
  script.number = "416555????";
  AddBlockedNumber(session, RowText());
  EXPECT_EQ(ui.beeps, std::vector<BoxIcon>{BOX_ICON_WARNING});
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(session.blockedNumberCount, 6);

  // A range in the list does not change how a call's exact number goes in,
  // and the lines around it stay as they were, byte for byte.
  ui.beeps.clear();
  // Clearing the typed values makes the dialog accept the row's own number and name. 4165400000
  // differs from the first entry at its fifth character, '4' against '5', and so goes to the top.
  script.number = nullptr;
  script.name = nullptr;
  AddBlockedNumber(session, Row(CallLine("4165400000", "03/19/24", "09:30", "SMITH JOHN")));
  EXPECT_EQ(Read("block_numbers.txt"),
            "4165400000  03/19/24  SMITH JOHN\r\n"
            "4165551234  01/02/20  EXACT\r\n"
            "4165551???  03/21/24  RANGE\r\n"
            "416555????  03/21/24  RANGE\r\n"
            "4165560000  01/02/20  NEXT EXCHANGE\r\n"
            "41655?????  03/21/24  RANGE\r\n"
            "9055550000  01/02/20  LAST\r\n");
}

TEST_F(ListEdit, AddFriendShowsTheNumberAndTheName) {
  Write("friend_numbers.txt", kNumbers);
  Open();
  DialogScript script;
  Answer(ui, script);
  AddFriend(session, Row(kSmith));
  EXPECT_EQ(script.variant, MANUAL_FRIEND);
  EXPECT_EQ(Read("friend_numbers.txt"),
            "4165550000  01/02/20  FIRST\r\n"
            "4165551234  03/21/24  SMITH JOHN\r\n"
            "9055550000  01/02/20  LAST\r\n");
  EXPECT_EQ(session.friendCount, 3);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "4165551234 / SMITH JOHN inserted on database.");
  EXPECT_EQ(ui.boxes[0].icon, BOX_ICON_INFORMATION);
  char name[64];
  EXPECT_EQ(IsFriend(session, "4165551234", name), 1);
  // IsFriend returns the name with one of the two separating spaces still in front, whereas
  // IsBlockedNumber returns it without. Code that displays or compares both has to allow for this.
  EXPECT_STREQ(name, " SMITH JOHN");
  EXPECT_EQ(session.blockedNumberCount, 0);
}

// The lookup uses the number after the leading 1 is dropped: 19055550000 is found as 9055550000.
// Here the box gives the number alone, for a friend too, since no name has been confirmed yet.
TEST_F(ListEdit, NumberAlreadyListedIsRefusedBeforeTheDialog) {
  Write("block_numbers.txt", kNumbers);
  Write("friend_numbers.txt", kNumbers);
  Open();
  DialogScript script;
  Answer(ui, script);
  AddBlockedNumber(session, Row(CallLine("19055550000", "03/21/24", "14:05", "X")));
  AddFriend(session, Row(CallLine("4165550000", "03/21/24", "14:05", "X")));
  // The user is not asked to fill in a dialog whose result would be refused anyway.
  EXPECT_EQ(ui.dialogCalls, 0);
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text, "9055550000 is already in the database.");
  EXPECT_EQ(ui.boxes[1].text, "4165550000 is already in the database.");
  for (const RecordedBox& box : ui.boxes) {
    EXPECT_EQ(box.icon, BOX_ICON_INFORMATION);
  }
  EXPECT_EQ(session.blockedNumberCount, 2);
  EXPECT_EQ(session.friendCount, 2);
}

// The fixture's present moment is 03/21/24 14:05. The row with dashes has its own date, 03/19/24
// 09:30, but because it does not parse as a call the dialog shows the present instead, while
// number and name stay as read for the user to correct. The ten-character row is too short to be
// read at all, so those fields come up empty.
TEST_F(ListEdit, RowsThatAreNotCallsOpenTheDialogWithNow) {
  Open();
  struct Case {
    const char* what;
    bool hasRow;
    std::string row;
    const char* number;
    const char* name;
  } cases[] = {
      {"File menu", false, "", "", ""},
      {"dashes", true, CallLine("416-555-1234", "03/19/24", "09:30", "X"), "416-555-1234", "X"},
      {"program-log line", true, "[14:05:12] Answering phone...", "[14:05:12] Answering", ""},
      {"short row", true, "4165551234", "", ""},
  };
  for (const Case& c : cases) {
    for (ManualVariant variant : {MANUAL_BLOCK_NUMBER, MANUAL_FRIEND}) {
      SCOPED_TRACE(std::string(c.what) + (variant == MANUAL_FRIEND ? ", friend" : ", block"));
      DialogScript script;
      script.answer = 0;  // cancelled
      Answer(ui, script);
      // The counter belongs to the shared ui, so it is set back for each row and variant.
      ui.dialogCalls = 0;
      if (variant == MANUAL_FRIEND) {
        AddFriend(session, c.hasRow ? Row(c.row) : RowText());
      } else {
        AddBlockedNumber(session, c.hasRow ? Row(c.row) : RowText());
      }
      EXPECT_EQ(ui.dialogCalls, 1);
      EXPECT_EQ(script.variant, variant);
      EXPECT_STREQ(script.seen.date, "03/21/24");
      EXPECT_STREQ(script.seen.time, "14:05");
      EXPECT_STREQ(script.seen.number, c.number);
      EXPECT_STREQ(script.seen.name, c.name);
    }
  }
  // Cancel inserts nothing and says nothing.
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(ui.beeps.empty());
  EXPECT_EQ(session.blockedNumberCount, 0);
  EXPECT_EQ(session.friendCount, 0);
  // The lists are open but empty, so a length of 0 shows that no cancelled dialog left even a line
  // end behind.
  EXPECT_EQ(session.app.blockedNumbers->length, 0);
  EXPECT_EQ(session.app.friends->length, 0);
}

// The short line "x" shows that a line too short to hold a number is not compared: 'x' is larger
// than '6', so a plain byte comparison would have put 6135551234 in front of it. It keeps its
// place, and the new entry goes before the first full line that is bigger. The date is the present
// one, because no row supplies another.
TEST_F(ListEdit, NumberInsertionHandlesEmptyListsAndAMissingLastLineEnd) {
  struct Case {
    const char* what;
    std::string before;
    const char* number;
    std::string after;
  } cases[] = {
      {"empty list", "", "6135551234", "6135551234  03/21/24  NEW\r\n"},
      {"last line without a line end", "4165550000  01/02/20  A", "6135551234",
       "4165550000  01/02/20  A\r\n6135551234  03/21/24  NEW\r\n"},
      {"short lines are passed over", "x\r\n9055550000  01/02/20  B\r\n", "6135551234",
       "x\r\n6135551234  03/21/24  NEW\r\n9055550000  01/02/20  B\r\n"},
      {"before a bigger one", "9055550000  01/02/20  B\r\n", "0005551234",
       "0005551234  03/21/24  NEW\r\n9055550000  01/02/20  B\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("block_numbers.txt", c.before);
    Open();
    int count = session.blockedNumberCount;
    DialogScript script;
    script.number = c.number;
    script.name = "NEW";
    Answer(ui, script);
    AddBlockedNumber(session, RowText());
    EXPECT_EQ(Read("block_numbers.txt"), c.after);
    EXPECT_EQ(session.blockedNumberCount, count + 1);
    CloseLists(session);
  }
}

// Availability is checked before the row is read and before the dialog opens, so the outcome is
// the same with a call line and with no row. It gets a box but no log line.
TEST_F(ListEdit, AddingToAListThatIsNotAvailableOnlySaysSo) {
  Open();
  mclose(session.app.blockedNumbers, 0, 1);
  session.app.blockedNumbers = nullptr;
  mclose(session.app.friends, 0, 1);
  session.app.friends = nullptr;
  DialogScript script;
  Answer(ui, script);
  AddBlockedNumber(session, Row(kSmith));
  AddFriend(session, RowText());
  EXPECT_EQ(ui.dialogCalls, 0);
  EXPECT_TRUE(ui.beeps.empty());
  ASSERT_EQ(ui.boxes.size(), 2u);
  for (const RecordedBox& box : ui.boxes) {
    EXPECT_EQ(box.text, "Database not available");
    EXPECT_EQ(box.icon, BOX_ICON_INFORMATION);
  }
  EXPECT_TRUE(LogTexts().empty());
}

TEST_F(ListEdit, FailedInsertionIsLoggedAndShownAndChangesNothing) {
  // The missing last line end matters: the insertion needs two changes here, a line end and then
  // the name, and a failure must leave neither in the buffer.
  Write("block_names.txt", "Adams\r\nJones");
  Write("block_numbers.txt", kNumbers);
  Open();
  struct Step {
    const char* what;
    void (*act)(Session& session);
  } steps[] = {
      {"name",
       [](Session& session) {
         AddBlockedName(session, Row(CallLine("4165551234", "03/21/24", "14:05", "Young")));
       }},
      {"number", [](Session& session) { AddBlockedNumber(session, Row(kSmith)); }},
  };
  DialogScript script;
  Answer(ui, script);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ui.boxes.clear();
    mfailalloc = 1;  // the line copy of the insertion (or of the line end before it)
    s.act(session);
    // The failure is switched off straight after the action, so the next step starts with working
    // allocations.
    mfailalloc = 0;
    ASSERT_EQ(ui.boxes.size(), 1u);
    const char* text = "An error occurred inserting the record on the database; merrno = 12";
    EXPECT_EQ(ui.boxes[0].text, text);
    EXPECT_EQ(ui.boxes[0].icon, BOX_ICON_WARNING);
    EXPECT_EQ(LogTexts().back(), text);
    EXPECT_TRUE(ui.Lines().empty());  // level 1
  }
  // The counters must agree with the buffers checked below; a count raised before the failed
  // insertion would show here.
  EXPECT_EQ(session.blockedNameCount, 2);
  EXPECT_EQ(session.blockedNumberCount, 2);
  EXPECT_EQ(std::string(session.app.blockedNames->buffer, session.app.blockedNames->length),
            "Adams\r\nJones");
  EXPECT_EQ(std::string(session.app.blockedNumbers->buffer, session.app.blockedNumbers->length),
            kNumbers);
}

// Behaves like a rename that the system turned down. EIO is 5 on Linux, which is where "errno = 5"
// in the expected texts comes from.
int FailingRename(const char*, const char*) {
  errno = EIO;
  return -1;
}

// --- A list file that cannot be written ------------------------------------------

TEST_F(ListEdit, AnEntryThatCannotBeSavedIsInUseAndOneBoxSaysSo) {
  struct Case {
    const char* what;
    const char* file;
    void (*act)(Session& session);
    std::string box;
    // Asks the open session, not the file, whether the new entry already takes effect.
    int (*inUse)(Session& session);
    // Points at the session's live counter, so the same pointer is read before and after the
    // action.
    int* count;
  } cases[] = {
      {"blocked name", "block_names.txt",
       [](Session& session) {
         AddBlockedName(session, Row(CallLine("4165551234", "03/21/24", "14:05", "Young")));
       },
       "Young added, but could not be saved, errno = 5",
       [](Session& session) { return IsBlockedName(session, "Young"); }, &session.blockedNameCount},
      {"blocked number", "block_numbers.txt",
       [](Session& session) { AddBlockedNumber(session, Row(kSmith)); },
       "4165551234 added, but could not be saved, errno = 5",
       [](Session& session) {
         char name[64];
         return IsBlockedNumber(session, "4165551234", name);
       },
       &session.blockedNumberCount},
      {"friend", "friend_numbers.txt", [](Session& session) { AddFriend(session, Row(kSmith)); },
       "4165551234 / SMITH JOHN added, but could not be saved, errno = 5",
       [](Session& session) { return IsFriend(session, "4165551234", nullptr); },
       &session.friendCount},
  };
  DialogScript script;
  Answer(ui, script);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.file, "");
    Open();
    ui.boxes.clear();
    int count = *c.count;
    // The replacement goes in after the list has been opened, so the failing step is the save made
    // by the action itself.
    PlatSys().rename = FailingRename;
    c.act(session);
    // The real rename comes back before the first assertion, since a failed ASSERT leaves the test
    // at once and would otherwise skip this line.
    PlatSysReset();

    ASSERT_EQ(ui.boxes.size(), 1u);  // no "inserted" box after it
    EXPECT_EQ(ui.boxes[0].text, c.box);
    EXPECT_EQ(ui.boxes[0].title, "Vexor");
    EXPECT_EQ(ui.boxes[0].icon, BOX_ICON_WARNING);
    // The log names the file with its full path, while the box names the entry, so the two texts
    // cover the same failure from different sides.
    EXPECT_EQ(LogTexts().back(), "Error writing " + dir.File(c.file) + ", errno = 5");
    EXPECT_EQ(*c.count, count + 1);
    EXPECT_EQ(c.inUse(session), 1);  // the next call already meets it
    // A failed save leaves the old content on disk: the file is still empty, although the entry is
    // in memory and counted.
    EXPECT_EQ(Read(c.file), "");
    CloseLists(session);
  }
}

TEST_F(ListEdit, AListLeftUnsavedIsWrittenWithTheNextAddToAnyList) {
  Write("block_names.txt", "Adams\r\n");
  Write("block_numbers.txt", kNumbers);
  Write("friend_numbers.txt", "");
  Open();
  DialogScript script;
  Answer(ui, script);
  PlatSys().rename = FailingRename;
  AddBlockedName(session, Row(CallLine("4165551234", "03/21/24", "14:05", "Young")));
  AddBlockedNumber(session, Row(kSmith));  // tries the names again, in vain
  PlatSysReset();
  // Two actions give two boxes. The second one's retry of the names failed again, but the user is
  // not told twice about Young.
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text, "Young added, but could not be saved, errno = 5");
  EXPECT_EQ(ui.boxes[1].text, "4165551234 added, but could not be saved, errno = 5");
  EXPECT_EQ(Read("block_names.txt"), "Adams\r\n");

  // The disk takes files again: one add writes all three lists.
  AddFriend(session, Row(kSmith));
  // The add of a friend gets one box for the friend alone; the two lists written along with it are
  // reported only in the log.
  ASSERT_EQ(ui.boxes.size(), 3u);
  EXPECT_EQ(ui.boxes[2].text, "4165551234 / SMITH JOHN inserted on database.");
  EXPECT_EQ(ui.boxes[2].icon, BOX_ICON_INFORMATION);
  EXPECT_EQ(Read("block_names.txt"), "Adams\r\nYoung\r\n");
  EXPECT_EQ(Read("block_numbers.txt"),
            "4165550000  01/02/20  FIRST\r\n"
            "4165551234  03/21/24  SMITH JOHN\r\n"
            "9055550000  01/02/20  LAST\r\n");
  EXPECT_EQ(Read("friend_numbers.txt"), "4165551234  03/21/24  SMITH JOHN\r\n");
  std::vector<std::string> texts = LogTexts();
  // Two lines must exist before the index below counts back from the end; size() - 2 would wrap
  // round on a shorter log.
  ASSERT_GE(texts.size(), 2u);
  // The lists that were waiting are written in a set order, blocked numbers before blocked names.
  EXPECT_EQ(texts[texts.size() - 2], dir.File("block_numbers.txt") + " saved");
  EXPECT_EQ(texts.back(), dir.File("block_names.txt") + " saved");
}

TEST_F(ListEdit, EntriesStillUnsavedAtShutdownAreToldInTheLogAndOnStandardError) {
  struct Case {
    const char* what;
    bool roomAtShutdown;
  } cases[] = {{"the disk takes it at shutdown", true}, {"it fails at shutdown too", false}};
  std::string names = dir.File("block_names.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("block_names.txt", "Adams\r\n");
    Write("block_numbers.txt", kNumbers);
    std::remove(dir.File("friend_numbers.txt").c_str());  // made new, empty, at start
    // The log is emptied for each case, so messages from the first round cannot be taken for those
    // of the second.
    Write("vexor_log.txt", "");
    Open();
    PlatSys().rename = FailingRename;
    AddBlockedName(session, Row(CallLine("4165551234", "03/21/24", "14:05", "Young")));
    // In the first case saving works again before shutdown; in the second the failing rename stays
    // in place until CloseLists has returned.
    if (c.roomAtShutdown) PlatSysReset();
    // Taken after the failed add has logged its own error, so the difference counts only what the
    // shutdown writes.
    size_t logged = LogTexts().size();
    StderrCapture standardError;
    CloseLists(session);
    PlatSysReset();

    std::vector<std::string> texts = LogTexts();
    ASSERT_EQ(texts.size(), logged + 1);
    if (c.roomAtShutdown) {
      EXPECT_EQ(Read("block_names.txt"), "Adams\r\nYoung\r\n");
      EXPECT_EQ(texts.back(), names + " saved");
      EXPECT_EQ(standardError.Text(), "");
    } else {
      // Only the list with an entry to lose speaks; the new empty friends
      // list that could not be made either stays silent, as it always was.
      EXPECT_EQ(Read("block_names.txt"), "Adams\r\n");
      std::string lost = "Error writing " + names + ", errno = 5; the entries added to it are lost";
      EXPECT_EQ(texts.back(), lost);
      // Standard error carries the same sentence as the log, with the program's name in front. By
      // then the window may no longer be there to show a box.
      EXPECT_EQ(standardError.Lines(), std::vector<std::string>{"Vexor: " + lost});
      // The friends list was opened while rename still worked, yet there is no file: opening a
      // missing list does not create it on disk, the save does.
      EXPECT_FALSE(FileExists(dir.File("friend_numbers.txt")));
    }
  }
}

// Repeats the failed save, the catching up and the loss at shutdown with errors from a real file
// system instead of a replaced rename.
TEST_F(ListEdit, OnARealFullDiskTheEntryIsInUseAndSavedWithTheNextAdd) {
  SmallDisk disk(dir.File("disk"), 64);
  // Mounting may be refused where the tests run; the test is then skipped with the reason instead
  // of failing.
  if (!disk.Mounted()) GTEST_SKIP() << disk.Refusal();
  // From here on the session's files are on the small disk, so the helpers that read the fixture's
  // own folder no longer apply and paths come from disk.File.
  UseDataFolder(session, disk.Folder());
  WriteFileBytes(disk.File("block_names.txt"), "Adams\r\n");
  WriteFileBytes(disk.File("block_numbers.txt"), "");
  WriteFileBytes(disk.File("friend_numbers.txt"), "");
  WriteFileBytes(disk.File("vexor_log.txt"), "");
  ASSERT_TRUE(disk.Reserve(disk.File("vexor_log.txt"), 16 * 1024));  // the log still has room
  Open();
  DialogScript script;
  Answer(ui, script);

  // The disk is filled after the lists are open, so the save in the next action is what runs out
  // of space.
  disk.Fill();
  AddBlockedName(session, Row(CallLine("4165551234", "03/21/24", "14:05", "Young")));
  ASSERT_EQ(ui.boxes.size(), 1u);
  // 28 is ENOSPC on Linux, this time from the system itself.
  EXPECT_EQ(ui.boxes[0].text, "Young added, but could not be saved, errno = 28");
  EXPECT_EQ(IsBlockedName(session, "Young"), 1);
  // The old list survives in full; a save that emptied the file before writing would have lost
  // Adams here.
  EXPECT_EQ(ReadFileBytes(disk.File("block_names.txt")), "Adams\r\n");

  disk.Free();
  AddFriend(session, Row(kSmith));
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].text, "4165551234 / SMITH JOHN inserted on database.");
  // Adding a friend also wrote the names list that had been waiting since the disk was full.
  EXPECT_EQ(ReadFileBytes(disk.File("block_names.txt")), "Adams\r\nYoung\r\n");

  disk.Fill();
  // The disk stays full through the shutdown below, so this entry has no later chance to be saved.
  AddBlockedNumber(session, Row(kSmith));
  ASSERT_EQ(ui.boxes.size(), 3u);
  EXPECT_EQ(ui.boxes[2].text, "4165551234 added, but could not be saved, errno = 28");
  StderrCapture standardError;
  CloseLists(session);
  std::string lost = "Error writing " + disk.File("block_numbers.txt") +
                     ", errno = 28; the entries added to it are lost";
  EXPECT_EQ(standardError.Lines(), std::vector<std::string>{"Vexor: " + lost});
  // Log lines begin with a bracketed prefix and end in CR LF; searching from the "] " shows that
  // the message starts right after the prefix.
  EXPECT_NE(ReadFileBytes(disk.File("vexor_log.txt")).find("] " + lost + "\r\n"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(disk.File("block_numbers.txt")), "");
}

// --- A crash right after the box --------------------------------------------------

// Dies, as in a crash or a power cut, the moment the user is told.
class DyingUi : public RecordingFrontEnd {
 public:
  // Reacts only to the text of a saved add. The box for an entry that could not be saved ends
  // differently, so the process lives on and the test notices.
  void MessageBox(const char*, const char* text, BoxIcon) override {
    std::string said = text;
    const std::string told = "inserted on database.";
    // The size is compared first because the subtraction is unsigned and would wrap for a text
    // shorter than the ending.
    if (said.size() >= told.size() && said.compare(said.size() - told.size(), told.size(), told) == 0) {
      // SIGKILL cannot be caught or put off, so no destructor, buffer flush or CloseLists runs
      // after this point.
      kill(getpid(), SIGKILL);
    }
  }
};

TEST_F(ListEdit, ACrashRightAfterTheInsertedBoxLosesNothing) {
  struct Case {
    const char* what;
    const char* file;
    void (*act)(Session& session);
    std::string after;
  } cases[] = {
      {"blocked name", "block_names.txt",
       [](Session& session) {
         AddBlockedName(session, Row(CallLine("4165551234", "03/21/24", "14:05", "Young")));
       },
       "Adams\r\nYoung\r\n"},
      {"blocked number", "block_numbers.txt",
       [](Session& session) { AddBlockedNumber(session, Row(kSmith)); },
       "4165551234  03/21/24  SMITH JOHN\r\n"},
      {"friend", "friend_numbers.txt", [](Session& session) { AddFriend(session, Row(kSmith)); },
       "4165551234  03/21/24  SMITH JOHN\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("block_names.txt", "Adams\r\n");
    Write("block_numbers.txt", "");
    Write("friend_numbers.txt", "");
    // The child works on its own copy of the session and dies with it; the parent's copy stays
    // unopened and is free for the next case.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      DyingUi dying;
      // Accepts what the row filled in without changes, so the stored lines have the row's number
      // and name.
      dying.dialog = [](ManualVariant, CallRecord*) { return 1; };
      // Replaces the front end in the child's memory alone; the parent goes on using the recording
      // ui.
      SetFrontEnd(&dying);
      OpenLists(session);
      c.act(session);
      // _exit ends the child without returning into the test runner, which would otherwise go on
      // running tests in a second process.
      _exit(3);  // the box never came
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // An ordinary exit means the awaited box was not shown; the exit status, 3 for an action that
    // returned, then tells how far the child got.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // The child was killed inside the box, so what the parent reads now had reached the file
    // before the user was told.
    EXPECT_EQ(Read(c.file), c.after);
  }
}

// --- The add dialog's checks -------------------------------------------------------

TEST(ManualDialogChecks, FieldsAreCheckedInOrder) {
  // The result is 0 or the code of the first field that fails: 1000 date, 1001 time, 1002 name,
  // 1003 number. So "03/21/2024" with an empty name and number gives 1000 and not a later code.
  // The date is judged by its eight characters, so "03212024" passes. The number needs exactly ten
  // characters, where '?' may take the place of digits at the end; an eleven-digit number with its
  // leading 1 is refused here, not shortened.
  struct Case {
    const char* date;
    const char* time;
    const char* name;
    const char* number;
    int failing;
  } cases[] = {
      {"03/21/24", "14:05", "SMITH", "4165551234", 0},
      {"03212024", "14:05", "SMITH", "4165551234", 0},  // eight digits pass as typed
      {"3/21/24", "14:05", "SMITH", "4165551234", 1000},
      {"03/21/2024", "14:05", "", "", 1000},
      {"03/21/24", "1405", "SMITH", "4165551234", 1001},
      {"03/21/24", "14:05:", "SMITH", "4165551234", 1001},
      {"03/21/24", "14:05", "", "416555123", 1002},  // the name before the number
      {"03/21/24", "14:05", "SMITH", "416555123", 1003},
      {"03/21/24", "14:05", "SMITH", "14165551234", 1003},
      {"03/21/24", "14:05", "SMITH", "", 1003},
      {"03/21/24", "14:05", "SMITH", "416555????", 0},  // a range
      {"03/21/24", "14:05", "SMITH", "416555???", 1003},
      {nullptr, nullptr, nullptr, nullptr, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ManualCheckFields(c.date, c.time, c.name, c.number), c.failing)
        << (c.date ? c.date : "-") << " " << (c.time ? c.time : "-") << " " << (c.name ? c.name : "-")
        << " " << (c.number ? c.number : "-");
  }
}

// The same number can be a duplicate for one variant and new for the other, since each looks in
// its own list. An empty or null number is reported as not listed, not as an error.
TEST_F(ListEdit, DialogDuplicateLookupUsesTheListOfItsVariant) {
  Write("block_numbers.txt", "4165551234  01/02/20  BLOCKED\r\n");
  Write("friend_numbers.txt", "9055551111  01/02/20  MOM\r\n");
  Open();
  EXPECT_EQ(ManualIsDuplicate(session, MANUAL_BLOCK_NUMBER, "4165551234"), 1);
  EXPECT_EQ(ManualIsDuplicate(session, MANUAL_BLOCK_NUMBER, "9055551111"), 0);
  EXPECT_EQ(ManualIsDuplicate(session, MANUAL_FRIEND, "9055551111"), 1);
  EXPECT_EQ(ManualIsDuplicate(session, MANUAL_FRIEND, "4165551234"), 0);
  EXPECT_EQ(ManualIsDuplicate(session, MANUAL_FRIEND, ""), 0);
  EXPECT_EQ(ManualIsDuplicate(session, MANUAL_FRIEND, nullptr), 0);
}

TEST_F(ListEdit, DialogDuplicateLookupSeesTheSameRangeAndTheNumbersARangeCovers) {
  Write("block_numbers.txt", "4165551234  01/02/20  EXACT\r\n905555????  01/02/20  RANGE\r\n");
  Open();
  EXPECT_EQ(ManualIsDuplicate(session, MANUAL_BLOCK_NUMBER, "905555????"), 1);
  EXPECT_EQ(ManualIsDuplicate(session, MANUAL_BLOCK_NUMBER, "9055551234"), 1);  // already blocked
  EXPECT_EQ(ManualIsDuplicate(session, MANUAL_BLOCK_NUMBER, "90555?????"), 0);  // a wider range
  EXPECT_EQ(ManualIsDuplicate(session, MANUAL_BLOCK_NUMBER, "416555????"), 0);  // holds an exact entry
}

}  // namespace

// --- What each action came to -------------------------------------------------------

// The window's actions give the result they told: its text is the box's (or
// the beep's reason), so whoever reads the result, vexor-ctl among them,
// learns what the user saw.
TEST_F(ListEdit, EachActionGivesTheResultItTold) {
  // The cases run in one open session and build on each other: "number there" is a duplicate only
  // because "number added" came just before it, so their order matters.
  struct Case {
    const char* what;
    EditResult (*act)(Session& session);
    EditOutcome outcome;
    bool beep;
    std::string text;
  } cases[] = {
      {"name added",
       [](Session& session) {
         return AddBlockedName(session, Row(CallLine("4165551234", "03/21/24", "14:05", "Young")));
       },
       EditOutcome::kAdded, false, "Young inserted on database."},
      {"name there",
       [](Session& session) {
         return AddBlockedName(session, Row(CallLine("4165551234", "03/21/24", "14:05", "Adams")));
       },
       EditOutcome::kAlreadyListed, false, "Adams is already in the database."},
      {"no name",
       [](Session& session) {
         return AddBlockedName(session, Row(CallLine("4165551234", "03/21/24", "14:05", "")));
       },
       EditOutcome::kRefused, true, "Not a call with a name."},
      {"pattern of stars", [](Session& session) { return AddBlockedNamePattern(session, "**"); },
       EditOutcome::kRefused, true, "Not a name to block: **"},
      {"number added", [](Session& session) { return AddBlockedNumber(session, Row(kSmith)); },
       EditOutcome::kAdded, false, "4165551234 inserted on database."},
      {"number there", [](Session& session) { return AddBlockedNumber(session, Row(kSmith)); },
       EditOutcome::kAlreadyListed, false, "4165551234 is already in the database."},
      // Typed over the row's number: the lookup before the dialog passed it,
      // the insertion's scan meets it.
      {"number met by the scan",
       [](Session& session) {
         return AddFriend(session, Row(CallLine("3055550000", "03/21/24", "14:05", "X")));
       },
       EditOutcome::kAlreadyListed, true, "4165550000 is already in the database."},
  };
  Write("block_names.txt", "Adams\r\n");
  Write("block_numbers.txt", kNumbers);
  Write("friend_numbers.txt", kNumbers);
  Open();
  DialogScript script;
  Answer(ui, script);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.boxes.clear();
    ui.beeps.clear();
    // One case types a listed number over the row's 3055550000. The lookup before the dialog sees
    // the row's number and lets it through, and the insertion then meets 4165550000. This is the
    // one case here where kAlreadyListed comes with a beep.
    script.number = std::string(c.what) == "number met by the scan" ? "4165550000" : nullptr;
    EditResult result = c.act(session);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.beep, c.beep);
    EXPECT_EQ(result.text, c.text);
    // Saving works throughout this test, so here being added and being done are the same; the next
    // test separates them.
    EXPECT_EQ(result.Done(), c.outcome == EditOutcome::kAdded);
    // A result is told in one way, by beep or by box. After a beep the text in the result is the
    // one place where the reason is given in words.
    if (c.beep) {
      EXPECT_EQ(ui.beeps, std::vector<BoxIcon>{BOX_ICON_WARNING});
      EXPECT_TRUE(ui.boxes.empty());
    } else {
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.boxes[0].text, c.text);
      EXPECT_TRUE(ui.beeps.empty());
    }
  }
  // Cancelled: nothing told, nothing added.
  ui.boxes.clear();
  ui.beeps.clear();
  script.answer = 0;
  // The outcome tells a cancelled dialog from a refusal, which silence in the window alone would
  // not.
  EXPECT_EQ(AddFriend(session, RowText()).outcome, EditOutcome::kCancelled);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(ui.beeps.empty());
}

TEST_F(ListEdit, AnAddThatCannotBeSavedGivesItsErrno) {
  Write("block_names.txt", "");
  Open();
  PlatSys().rename = FailingRename;
  // This call does the adding without the window's part, so the caller gets the text and has to
  // show it itself.
  EditResult result = AddNamePattern(session, "WIRELESS*");
  PlatSysReset();
  // The outcome describes the list in memory, where the pattern is now in use; saved describes the
  // file. Done() needs both, so a caller that looked at the outcome alone would miss the failed
  // write.
  EXPECT_EQ(result.outcome, EditOutcome::kAdded);
  EXPECT_FALSE(result.saved);
  EXPECT_EQ(result.saveErrno, 5u);
  EXPECT_FALSE(result.Done());
  EXPECT_EQ(result.text, "WIRELESS* added, but could not be saved, errno = 5");
  // Without the window nothing is shown; the log has it.
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(LogTexts().back(), "Error writing " + dir.File("block_names.txt") + ", errno = 5");
}
