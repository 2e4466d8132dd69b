/*
 * Checks how a caller's number or name is looked up in the friend, blocked and area code lists,
 * and which text comes back with the answer. A test writes its list files first, then calls Open,
 * and only then asks; tests that rewrite a file between cases close the lists before the next
 * round. The counts in the session are shared state: zero makes the number lookups answer 0
 * whatever the lines say, while the blocked name lookup ignores its count. Area code descriptions
 * come back through the log instead of a buffer, so those tests read the recorded lines.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/app_context.h"
#include "lists/list_files.h"
#include "lists/lookups.h"
#include "lists/memfile.h"
#include "support/lists_fixture.h"

namespace {

using Lookups = ListsTest;

// The numbers lists both tests read, in the layout the program writes.
const std::string kNumbers =
    "2125550000\r\n"                                  // ten digits alone
    "3055550000  01/02/20\r\n"                        // no name (20 characters)
    "3065550000  01/02/20  \r\n"                      // no name (22 characters)
    "3075550000  01/02/20  Z\r\n"                     // a one-letter name (23)
    "4165551234  01/02/20  SMITH JOHN\r\n"
    "5145550000\t01/02/20  TAB AFTER DIGITS\r\n"
    " 6135550000  01/02/20  LEADING BLANK\r\n"
    "613555000  01/02/20  NINE DIGITS\r\n"
    "61355500001  01/02/20  ELEVEN DIGITS\r\n"
    "70955A0000  01/02/20  NOT DIGITS\r\n"
    "9055551111  01/02/20  " + std::string(80, 'L') + "\r\n"
    "9065551111\r\n";

// One caller and the answers expected from both number lookups, which match alike but cut the name
// at different columns. An entry with a date is ten characters, two blanks, eight characters of
// date and two blanks, so the name proper begins at column 22, counted from zero.
struct NumberCase {
  const char* number;
  int found;
  // Begins at column 21 and so carries the second blank before the name: the 22-character line
  // gives " " and the 23-character line gives " Z". A shorter line gives an empty string, as a
  // miss does.
  std::string friendName;   // IsFriend's name
  // Begins at column 22. An entry with nothing there gives "(noname)", so in these tables an empty
  // string means a miss.
  std::string blockedName;  // IsBlockedNumber's name
};

// An eleven-digit number loses a leading 1, so 14165551234 is compared as 4165551234, while a
// leading 2 or a trailing 9 makes a miss. The malformed lines are asked for by their own digits
// and still not found, so they are no entries at all. The eighty-letter name is cut to 63
// characters plus the terminator; the friend form spends one of them on the blank and keeps 62
// letters.
const NumberCase kNumberCases[] = {
    {"4165551234", 1, " SMITH JOHN", "SMITH JOHN"},
    {"14165551234", 1, " SMITH JOHN", "SMITH JOHN"},
    {"24165551234", 0, "", ""},
    {"41655512349", 0, "", ""},  // a longer number is not the entry's number
    {"416555123", 0, "", ""},
    {"2125550000", 1, "", "(noname)"},
    {"3055550000", 1, "", "(noname)"},
    {"3065550000", 1, " ", "(noname)"},
    {"3075550000", 1, " Z", "Z"},
    {"5145550000", 0, "", ""},
    {"6135550000", 0, "", ""},
    {"613555000", 0, "", ""},
    {"61355500001", 0, "", ""},
    {"70955A0000", 0, "", ""},
    {"9055551111", 1, " " + std::string(62, 'L'), std::string(63, 'L')},
    {"9065551111", 1, "", "(noname)"},
    {"", 0, "", ""},
};

TEST_F(Lookups, NumberLookupsMatchTenDigitEntriesAndHandBackTheirNames) {
  Write("block_numbers.txt", kNumbers);
  Write("friend_numbers.txt", kNumbers);
  Open();
  // With a count of zero the lookups would answer 0 for every case, so a list that failed to load
  // is caught here rather than as a row of puzzling misses.
  ASSERT_GT(session.blockedNumberCount, 0);
  ASSERT_GT(session.friendCount, 0);
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(c.number);
    char name[64];
    // The fill leaves no terminator anywhere in the buffer, so the comparison holds only if the
    // lookup ends the string itself, on a miss as well as on a match.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(IsFriend(session, c.number, name), c.found);
    EXPECT_EQ(name, c.friendName);
    // The name is optional for IsFriend: without a buffer the answer must stay the same.
    EXPECT_EQ(IsFriend(session, c.number, nullptr), c.found);
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(IsBlockedNumber(session, c.number, name), c.found);
    EXPECT_EQ(name, c.blockedName);
  }
}

// A skipped lookup must still empty the name, or a caller would be shown with the name left from
// an earlier one; "stale" stands in for that leftover.
TEST_F(Lookups, NumberLookupsAreSkippedWhileTheirCountIsZero) {
  // Ten digits alone are matched by the lookups but not counted by the list.
  Write("block_numbers.txt", "4165551234\r\n");
  Write("friend_numbers.txt", "4165551234\r\n");
  Open();
  EXPECT_EQ(session.blockedNumberCount, 0);
  EXPECT_EQ(session.friendCount, 0);
  char name[64] = "stale";
  EXPECT_EQ(IsBlockedNumber(session, "4165551234", name), 0);
  EXPECT_STREQ(name, "");
  std::strcpy(name, "stale");
  EXPECT_EQ(IsFriend(session, "4165551234", name), 0);
  EXPECT_STREQ(name, "");

  // Raising only the counts makes the same lines match, which proves that the misses above came
  // from the counts and not from the form of the entry.
  session.blockedNumberCount = 1;
  session.friendCount = 1;
  EXPECT_EQ(IsBlockedNumber(session, "4165551234", name), 1);
  EXPECT_EQ(IsFriend(session, "4165551234", name), 1);
}

// Open is not called, and the counts are set above zero so that they cannot be what stops the
// number lookups. The area code answer is 0 here, although with a list open even a number without
// an entry yields its first three digits.
TEST_F(Lookups, LookupsWithoutListsFindNothing) {
  session.blockedNumberCount = session.friendCount = session.blockedNameCount = 5;
  char name[64] = "stale";
  EXPECT_EQ(IsBlockedNumber(session, "4165551234", name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(IsFriend(session, "4165551234", name), 0);
  EXPECT_EQ(IsBlockedName(session, "SMITH JOHN"), 0);
  EXPECT_EQ(LookupAreaCode(session, "4165551234"), 0);
}

// The count stops at 2048, but the number asked for is on the last of 3000 lines. The scan must
// therefore run to the end of the list; using the count as its bound would let through every
// number after the 2048th.
TEST_F(Lookups, BlockedNumberScanSeesLinesPastTheCountedOnes) {
  std::string content;
  for (int i = 0; i < 3000; i++) {
    char line[64];
    // Seven padded digits after 416 keep each number at ten digits and unique: 2999 becomes
    // 4160002999 with the name N2999.
    std::snprintf(line, sizeof line, "416%07d  01/02/20  N%d\r\n", i, i);
    content += line;
  }
  Write("block_numbers.txt", content);
  Open();
  EXPECT_EQ(session.blockedNumberCount, 2048);
  char name[64];
  EXPECT_EQ(IsBlockedNumber(session, "4160002999", name), 1);
  EXPECT_STREQ(name, "N2999");
}

// Ranges beside exact entries, in an order that is not sorted, so that "the
// first matching line decides" shows against "the exact entry wins".
const std::string kRanges =
    "416555????  01/02/20  EXCHANGE\r\n"
    "4165551234  01/02/20  EXACT AFTER RANGE\r\n"
    "5145551234  01/02/20  EXACT FIRST\r\n"
    "514555????  01/02/20  RANGE AFTER EXACT\r\n"
    "6?????????\r\n"                                 // a range alone
    "705555????\t01/02/20  TAB AFTER RANGE\r\n"
    "705555???  01/02/20  NINE CHARACTERS\r\n"
    "705555?????  01/02/20  ELEVEN CHARACTERS\r\n"
    "70555?-???  01/02/20  NOT A RANGE\r\n"
    " 705555????  01/02/20  LEADING BLANK\r\n"
    "8005??1234  01/02/20  " + std::string(80, 'R') + "\r\n";

const NumberCase kRangeCases[] = {
    {"4165550000", 1, " EXCHANGE", "EXCHANGE"},
    {"14165559999", 1, " EXCHANGE", "EXCHANGE"},   // the long-distance 1 is dropped first
    {"24165559999", 0, "", ""},
    {"4165551234", 1, " EXCHANGE", "EXCHANGE"},    // the range comes first in the file
    {"5145551234", 1, " EXACT FIRST", "EXACT FIRST"},
    {"5145550001", 1, " RANGE AFTER EXACT", "RANGE AFTER EXACT"},
    {"6123456789", 1, "", "(noname)"},
    {"416555000", 0, "", ""},                      // too short for any entry
    {"41655500001", 0, "", ""},
    {"416555000A", 0, "", ""},                     // '?' stands for digits only
    {"4165560000", 0, "", ""},
    {"7055551234", 0, "", ""},                     // none of the malformed lines
    {"8005991234", 1, " " + std::string(62, 'R'), std::string(63, 'R')},
    {"8005991235", 0, "", ""},
    // A number that is itself a range finds only the same range.
    {"416555????", 1, " EXCHANGE", "EXCHANGE"},
    {"4165?5????", 0, "", ""},
    {"514555????", 1, " RANGE AFTER EXACT", "RANGE AFTER EXACT"},
};

// Both files get the same text, so the two lookups are held to one matching rule and may differ
// only in the name they hand back.
TEST_F(Lookups, NumberLookupsMatchRangesAndTheFirstMatchingLineDecides) {
  Write("block_numbers.txt", kRanges);
  Write("friend_numbers.txt", kRanges);
  Open();
  ASSERT_GT(session.blockedNumberCount, 0);
  ASSERT_GT(session.friendCount, 0);
  for (const NumberCase& c : kRangeCases) {
    SCOPED_TRACE(c.number);
    char name[64];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(IsFriend(session, c.number, name), c.found);
    EXPECT_EQ(name, c.friendName);
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(IsBlockedNumber(session, c.number, name), c.found);
    EXPECT_EQ(name, c.blockedName);
  }
}

// 4165551234 is in both lists, once by range and once exactly, and each lookup reports its own
// entry. Neither lets the other list overrule it, so which answer wins is left to the caller.
TEST_F(Lookups, FriendRangeAndBlockedExactEntryAreEachFoundInTheirOwnList) {
  Write("friend_numbers.txt", "416555????  01/02/20  OFFICE\r\n");
  Write("block_numbers.txt", "4165551234  01/02/20  PEST\r\n905555????  01/02/20  SPAM\r\n");
  Open();
  char name[64];
  EXPECT_EQ(IsFriend(session, "4165551234", name), 1);
  EXPECT_STREQ(name, " OFFICE");
  EXPECT_EQ(IsBlockedNumber(session, "4165551234", name), 1);
  EXPECT_STREQ(name, "PEST");
  EXPECT_EQ(IsFriend(session, "9055550000", name), 0);
  EXPECT_EQ(IsBlockedNumber(session, "9055550000", name), 1);
  EXPECT_STREQ(name, "SPAM");
}

// Nothing is trimmed or folded on either side: one trailing blank or a different letter case is a
// miss. An empty name matches only where the file begins with a line end, since blank lines
// further on do not count as empty entries.
TEST_F(Lookups, BlockedNameMatchesWholeLinesExactly) {
  struct Case {
    const char* what;
    std::string list;
    std::string name;
    int found;
  } cases[] = {
      {"same", "Adams\r\nSMITH JOHN\r\n", "SMITH JOHN", 1},
      {"letter case counts", "SMITH JOHN\r\n", "Smith John", 0},
      {"trailing blank in the list", "SMITH JOHN \r\n", "SMITH JOHN", 0},
      {"trailing blank in the name", "SMITH JOHN\r\n", "SMITH JOHN ", 0},
      {"a part is not the whole", "SMITH JOHN\r\n", "SMITH", 0},
      {"last line without a line end", "Adams\r\nYoung", "Young", 1},
      {"CR-only line ends", "Adams\rYoung\r", "Young", 1},
      {"empty name, file begins with a line end", "\r\nAdams\r\n", "", 1},
      {"empty name, blank lines inside only", "Adams\r\n\r\n\r\nYoung\r\n", "", 0},
      {"percent signs", "%s%n%d\r\n", "%s%n%d", 1},
      // A long line reads as pieces; its first 127 characters are a "line".
      {"first piece of a long line", std::string(300, 'n') + "\r\n", std::string(127, 'n'), 1},
      {"a long line whole", std::string(300, 'n') + "\r\n", std::string(300, 'n'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("block_names.txt", c.list);
    Open();
    session.blockedNameCount = 0;  // the name lookup does not consult it
    EXPECT_EQ(IsBlockedName(session, c.name.c_str()), c.found);
    // The next case rewrites the same file, so the lists are closed before it is opened again.
    CloseLists(session);
  }
}

// Stars at the ends choose the kind of match and the text between them is compared literally:
// "A*B*" means "begins with A*B", so A*BC matches and AXBC does not. A line of stars alone has no
// text to look for and matches nobody, otherwise a single "*" would block every caller; the scan
// then goes on to the next line. For SPASPAM the search must start again after the failed try at
// the front to find SPAM at offset 3.
TEST_F(Lookups, BlockedNamePatternsMatchAtTheirStarredEnds) {
  struct Case {
    const char* what;
    std::string list;
    std::string name;
    int found;
  } cases[] = {
      {"contains, in the middle", "*SPAM*\r\n", "BIG SPAM CO", 1},
      {"contains, at the start", "*SPAM*\r\n", "SPAMMER", 1},
      {"contains, at the end", "*SPAM*\r\n", "NO SPAM", 1},
      {"contains, the whole name", "*SPAM*\r\n", "SPAM", 1},
      {"contains, absent", "*SPAM*\r\n", "SPA M", 0},
      {"contains, a near miss before the match", "*SPAM*\r\n", "SPASPAM", 1},
      {"contains, name shorter than the core", "*SPAM*\r\n", "SPA", 0},
      {"begins with", "V*\r\n", "VOICE MAIL", 1},
      {"begins with, the letter alone", "V*\r\n", "V", 1},
      {"begins with, not at the start", "V*\r\n", "AVON", 0},
      {"begins with, not at the end either", "V*\r\n", "SERV", 0},
      {"ends with", "*CALLER\r\n", "WIRELESS CALLER", 1},
      {"ends with, not at the start", "*CALLER\r\n", "CALLER ID", 0},
      {"ends with, not in the middle", "*CALLER\r\n", "A CALLER X", 0},
      {"letter case counts, contains", "*SPAM*\r\n", "Spam Likely", 0},
      {"letter case counts, begins", "V*\r\n", "voice", 0},
      {"letter case counts, ends", "*CALLER\r\n", "WIRELESS caller", 0},
      {"repeated stars at an end", "**SPAM**\r\n", "NO SPAM HERE", 1},
      {"a star inside is a plain character", "A*B*\r\n", "A*BC", 1},
      {"a star inside is not a wildcard", "A*B*\r\n", "AXBC", 0},
      {"one star", "*\r\n", "ANYONE", 0},
      {"one star, nameless caller", "*\r\n", "", 0},
      {"stars only", "***\r\n", "ANYONE", 0},
      {"stars only, then a real pattern", "**\r\n*SPAM*\r\n", "SPAMMER", 1},
      {"a pattern never matches a nameless caller", "*SPAM*\r\nV*\r\n*X\r\n", "", 0},
      {"exact lines beside patterns", "Adams\r\n*SPAM*\r\nYoung\r\n", "Young", 1},
      {"exact lines are still whole", "Adams\r\n*SPAM*\r\n", "Adamson", 0},
      {"leading blank is not a star", " *SPAM*\r\n", "SPAM", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("block_names.txt", c.list);
    Open();
    EXPECT_EQ(IsBlockedName(session, c.name.c_str()), c.found);
    CloseLists(session);
  }
}

// Empty and null text must be told apart from stars, since a plain "no other character found" test
// would accept the empty string.
TEST_F(Lookups, StarsOnlyIsTextOfStarsAlone) {
  EXPECT_TRUE(IsStarsOnly("*"));
  EXPECT_TRUE(IsStarsOnly("****"));
  EXPECT_FALSE(IsStarsOnly(""));
  EXPECT_FALSE(IsStarsOnly(nullptr));
  EXPECT_FALSE(IsStarsOnly("*A*"));
  EXPECT_FALSE(IsStarsOnly("* "));
}

// --- Area codes ----------------------------------------------------------------

TEST_F(Lookups, AreaCodeIsAnsweredWithOrWithoutAnEntryAndOnlyAnEntryIsLogged) {
  // The description is read from column 24 after tabs are expanded to stops of eight. Two tabs put
  // "Mississauga and Hamilton" at column 16, so its first eight letters are lost and "uga and
  // Hamilton" is logged. Of the two 416 entries the first one decides.
  UseAreaCodes(
      "; 416\t\t\tcomment lines never match\r\n"
      "\r\n"
      "212\t\t\tX\r\n"                   // expanded to 25 characters: not an entry
      "416\t\t\tToronto, ON\r\n"
      "416\t\t\tSecond entry for 416\r\n"
      "905\t\tMississauga and Hamilton\r\n"  // description at column 16
      "514\t\tMontreal\r\n"                // too short at column 16 (24 characters)
      "800\t\t\t100% toll-free %s %n\r\n");
  Open();
  // The code comes from the number, not from the list: 613 has no entry and is still answered,
  // only without a log line. Ten digits are needed, or eleven with a leading 1. Reading stops at
  // the first character that is no digit, so "41a" gives 41, and a letter or blank in front gives
  // 0.
  struct Case {
    const char* number;
    int code;
    std::vector<std::string> logged;
  } cases[] = {
      {"4165551234", 416, {"Toronto, ON"}},
      {"14165551234", 416, {"Toronto, ON"}},
      {"9055551234", 905, {"uga and Hamilton"}},
      {"5145551234", 514, {}},
      {"2125551234", 212, {}},
      {"6135551234", 613, {}},
      {"8005551234", 800, {"100% toll-free %s %n"}},
      {"5551234", 0, {}},
      {"24165551234", 0, {}},
      {"416555123456", 0, {}},
      {"", 0, {}},
      {"41a5551234", 41, {}},
      {"a165551234", 0, {}},
      {" 800555123", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // The recorded lines pile up over all cases, so the count before the call marks where this
    // case's own lines begin.
    size_t before = ui.Lines().size();
    EXPECT_EQ(LookupAreaCode(session, c.number), c.code);
    std::vector<std::string> texts = ListTexts();
    std::vector<std::string> added(texts.begin() + static_cast<long>(before), texts.end());
    EXPECT_EQ(added, c.logged);
  }
  // Logged at level 2: the program log has the same texts.
  std::vector<std::string> log = LogTexts();
  // One line for each case that found an entry: 416 twice, then 905 and 800. The last shows that
  // percent signs in a description are logged as they stand and not taken as a format.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "Toronto, ON");
  EXPECT_EQ(log[3], "100% toll-free %s %n");
}

// An entry needs at least 26 characters once expanded. Two tabs reach column 16, so ten letters
// make 26 and leave "IJ", while nine make 25 and log nothing. The mixed line goes from column 5 to
// 8, a blank makes 9, and two more tabs reach 16 and 24.
TEST_F(Lookups, AreaCodeDescriptionStartsAtColumn24AfterExpansion) {
  struct Case {
    const char* what;
    std::string line;
    std::vector<std::string> logged;
  } cases[] = {
      {"three tabs, two characters", "416\t\t\tAB", {"AB"}},
      {"three tabs, one character", "416\t\t\tA", {}},
      {"two tabs, ten characters", "416\t\tABCDEFGHIJ", {"IJ"}},
      {"two tabs, nine characters", "416\t\tABCDEFGHI", {}},
      {"blanks instead of tabs", "416" + std::string(21, ' ') + "Anytown", {"Anytown"}},
      {"mixed", "416 x\t \t\tAnytown", {"Anytown"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseAreaCodes(c.line + "\r\n");
    Open();
    size_t before = ui.Lines().size();
    EXPECT_EQ(LookupAreaCode(session, "4165551234"), 416);
    std::vector<std::string> texts = ListTexts();
    EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(before), texts.end()), c.logged);
    CloseLists(session);
  }
}

// Two limits apply in turn. A line is read in pieces of at most 127 characters, and its expansion
// is cut at 255. The tabs would expand to 992 columns, so 255 - 24 = 231 blanks remain; the D line
// has no tabs and keeps 127 - 24 = 103 letters of its first piece.
TEST_F(Lookups, AreaCodeLinesOfAnyLengthNeverOverflowTheDescription) {
  // Tabs make a 127-character piece expand far past 255 characters.
  std::string tabs(127 - 3, '\t');
  UseAreaCodes("416" + tabs + "\r\n" + "905" + std::string(2000, 'D') + "\r\n");
  Open();
  EXPECT_EQ(LookupAreaCode(session, "4165551234"), 416);
  EXPECT_EQ(LookupAreaCode(session, "9055551234"), 905);
  std::vector<std::string> texts = ListTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], std::string(255 - 24, ' '));
  EXPECT_EQ(texts[1], std::string(127 - 24, 'D'));
}

// The size includes the terminator, so 5 leaves room for four characters and 1 for none. A tab
// that already stands on a stop still moves on a full eight columns, as after "12345678".
TEST_F(Lookups, ExpandTabsPutsTabStopsEveryEightColumns) {
  struct Case {
    std::string source;
    int size;
    std::string expanded;
  } cases[] = {
      {"416\tAnytown", 256, "416     Anytown"},
      {"\t", 256, std::string(8, ' ')},
      {"1234567\tX", 256, "1234567 X"},
      {"12345678\tX", 256, "12345678" + std::string(8, ' ') + "X"},
      {"416\t\t\tAB", 256, "416" + std::string(21, ' ') + "AB"},
      {"ABCDEFG", 5, "ABCD"},
      {"AB\tC", 5, "AB  "},  // cut in the middle of a tab's blanks
      {"ABC", 1, ""},
      {"", 256, ""},
      {std::string(300, '\t'), 256, std::string(255, ' ')},
  };
  for (const Case& c : cases) {
    // Eight marker bytes follow the size handed over, so a write one past the end changes a marker
    // that the last check reads, and stays inside the vector.
    std::vector<char> out(static_cast<size_t>(c.size) + 8, '#');
    ExpandTabs(c.source.c_str(), out.data(), c.size);
    EXPECT_EQ(std::string(out.data()), c.expanded) << c.source;
    EXPECT_EQ(out[static_cast<size_t>(c.size)], '#') << "wrote past the size for " << c.source;
  }
}

}  // namespace
