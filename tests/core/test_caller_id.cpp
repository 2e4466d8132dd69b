#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screening/caller_id.h"

namespace {

CallRecord Empty() {
  CallRecord r;
  std::memset(&r, 0, sizeof r);
  return r;
}

TEST(CallerIdParse, ThreeFieldsCompleteTheRecordInAnyOrder) {
  const char* orders[][3] = {
      {"DATE = 0321", "TIME = 1405", "NMBR = 4165551234"},
      {"NMBR = 4165551234", "DATE = 0321", "TIME = 1405"},
      {"TIME = 1405", "NMBR = 4165551234", "DATE = 0321"},
  };
  for (auto& order : orders) {
    CallRecord r = Empty();
    EXPECT_EQ(ParseCallerIdLine(order[0], &r), 0) << order[0];
    EXPECT_EQ(ParseCallerIdLine(order[1], &r), 0) << order[1];
    EXPECT_EQ(ParseCallerIdLine(order[2], &r), 1) << order[2];
    EXPECT_STREQ(r.date, "0321");
    EXPECT_STREQ(r.time, "1405");
    EXPECT_STREQ(r.number, "4165551234");
    // A NAME line on the same, uncleared record also reports complete.
    EXPECT_EQ(ParseCallerIdLine("NAME = SMITH JOHN", &r), 1);
    EXPECT_STREQ(r.name, "SMITH JOHN");
  }
}

TEST(CallerIdParse, AcceptedSpellingsOfOneField) {
  const char* lines[] = {
      "NMBR = 4165551234", "NMBR=4165551234", "   NMBR = 4165551234",
      "nmbr 4165551234",   "NmBr==  4165551234", "== NMBR = 4165551234",
      "DDN = 4165551234",  "ddn=4165551234",
      "DDN_NMBR= 4165551234", "ddn_nmbr = 4165551234", "DDN_NMBR=4165551234",
  };
  for (const char* line : lines) {
    CallRecord r = Empty();
    EXPECT_EQ(ParseCallerIdLine(line, &r), 0) << line;
    EXPECT_STREQ(r.number, "4165551234") << line;
  }
}

TEST(CallerIdParse, RejectedLinesLeaveTheRecordAlone) {
  struct Case {
    const char* line;
    const char* why;
  } cases[] = {
      {"DATE=", "5 characters or fewer"},
      {"NMBR  ", "no value after the keyword"},
      {"NAME =     ", "only blanks after the equals sign"},
      {"NMBR: 4165551234", "keyword followed by a colon"},
      {"NMBRX = 4165551234", "keyword followed by more letters"},
      {"DDN_NMBRX= 4165551234", "a number keyword followed by more letters"},
      {"DDN-NMBR= 4165551234", "not a keyword of the table"},
      {"RING", "a ring indication"},
      {"OK", "a modem reply"},
      {"      ", "blanks only"},
      {"====== ===", "delimiters only"},
      {"NMBR\t4165551234", "a tab is not a delimiter"},
  };
  for (const Case& c : cases) {
    CallRecord r = Empty();
    std::strcpy(r.name, "KEEP");
    std::strcpy(r.date, "0101");
    std::strcpy(r.time, "0101");
    std::strcpy(r.number, "5551212");
    EXPECT_EQ(ParseCallerIdLine(c.line, &r), 0) << c.why;
    EXPECT_STREQ(r.name, "KEEP") << c.why;
    EXPECT_STREQ(r.number, "5551212") << c.why;
    EXPECT_STREQ(r.date, "0101") << c.why;
  }
}

TEST(CallerIdParse, ValuesAreStoredAsReceivedExceptTheNameIsTrimmed) {
  CallRecord r = Empty();
  ParseCallerIdLine("NAME = SMITH JOHN      ", &r);
  EXPECT_STREQ(r.name, "SMITH JOHN");
  ParseCallerIdLine("DATE = 03 21", &r);
  EXPECT_STREQ(r.date, "03 21");
  ParseCallerIdLine("NMBR = 416-555-1234 ", &r);
  EXPECT_STREQ(r.number, "416-555-1234 ");
  ParseCallerIdLine("DDN = 9055550000", &r);
  EXPECT_STREQ(r.number, "9055550000");
  ParseCallerIdLine("NMBR = P", &r);
  EXPECT_STREQ(r.number, "P");
}

TEST(CallerIdParse, FieldLimitsAndTheSeventyNineCharacterCopy) {
  struct Case {
    std::string line;
    size_t offset;
    std::string expected;
  } cases[] = {
      {"NAME = " + std::string(70, 'A'), offsetof(CallRecord, name), std::string(63, 'A')},
      {"NMBR = " + std::string(30, '7'), offsetof(CallRecord, number), std::string(23, '7')},
      {"DATE = " + std::string(20, '1'), offsetof(CallRecord, date), std::string(15, '1')},
      {"TIME = " + std::string(20, '2'), offsetof(CallRecord, time), std::string(15, '2')},
      // Cut to 79 characters first (72 letters), then to 63.
      {"NAME = " + std::string(93, 'B'), offsetof(CallRecord, name), std::string(63, 'B')},
      // The name is cut to 63 first, then its trailing blanks go.
      {"NAME = " + std::string(60, 'C') + "     DDDD", offsetof(CallRecord, name),
       std::string(60, 'C')},
      // A value that starts beyond character 79 does not exist.
      {"NMBR" + std::string(80, ' ') + "1234", offsetof(CallRecord, number), ""},
  };
  for (const Case& c : cases) {
    CallRecord r = Empty();
    ParseCallerIdLine(c.line.c_str(), &r);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&r) + c.offset), c.expected) << c.line;
  }
}

TEST(CallerIdParse, AnyBytesAreParsedWithoutHarm) {
  unsigned seed = 12345;
  for (int round = 0; round < 2000; round++) {
    char line[200];
    size_t length = 1 + (seed % 199);
    for (size_t i = 0; i < length; i++) {
      seed = seed * 1103515245u + 12345u;
      line[i] = static_cast<char>(1 + (seed >> 16) % 255);
    }
    line[length] = '\0';
    CallRecord r = Empty();
    ParseCallerIdLine(line, &r);
    EXPECT_LT(std::strlen(r.name), sizeof r.name);
    EXPECT_LT(std::strlen(r.number), sizeof r.number);
    EXPECT_LT(std::strlen(r.date), sizeof r.date);
    EXPECT_LT(std::strlen(r.time), sizeof r.time);
  }
  // Keyword-shaped lines with high bytes in the value.
  CallRecord r = Empty();
  ParseCallerIdLine("NAME = \xC9MILE \xFF%s%n", &r);
  EXPECT_STREQ(r.name, "\xC9MILE \xFF%s%n");
}

// A withheld number comes as a number line with nothing after its "=" (some
// modems send "NMBR=", short enough for the length rule): the call is
// complete with an empty number, whichever of its fields comes last.
TEST(CallerIdParse, NumberLineWithoutAValueIsAWithheldNumber) {
  const char* lines[] = {"NMBR=", "DDN=", "nmbr=", "NMBR = ", "NMBR =", "  DDN==", "NMBR= =",
                         "DDN_NMBR="};
  for (const char* line : lines) {
    CallRecord r = Empty();
    std::strcpy(r.date, "0321");
    std::strcpy(r.time, "1405");
    std::strcpy(r.name, "CARD SERVICES");
    std::strcpy(r.number, "4165551234");  // an earlier number line is replaced
    CallerIdMarks marks{};
    EXPECT_EQ(ParseCallerIdLine(line, &r, &marks), 1) << line;
    EXPECT_TRUE(marks.numberWithheld) << line;
    EXPECT_TRUE(marks.fieldTaken) << line;
    EXPECT_STREQ(r.number, "") << line;
    EXPECT_STREQ(r.name, "CARD SERVICES") << line;
    EXPECT_STREQ(r.date, "0321") << line;

    // Without marks the line alone says it.
    CallRecord bare = Empty();
    std::strcpy(bare.date, "0321");
    std::strcpy(bare.time, "1405");
    EXPECT_EQ(ParseCallerIdLine(line, &bare), 1) << line;
  }
}

TEST(CallerIdParse, WithheldNumberCompletesAtTheLastFieldAndANumberUndoesIt) {
  CallRecord r = Empty();
  CallerIdMarks marks{};
  EXPECT_EQ(ParseCallerIdLine("NMBR=", &r, &marks), 0);
  EXPECT_EQ(ParseCallerIdLine("RING", &r, &marks), 0);
  EXPECT_FALSE(marks.fieldTaken);
  EXPECT_TRUE(marks.numberWithheld);  // a rejected line keeps the mark
  EXPECT_EQ(ParseCallerIdLine("DATE=0321", &r, &marks), 0);
  EXPECT_TRUE(marks.fieldTaken);
  EXPECT_EQ(ParseCallerIdLine("NAME=CARD SERVICES", &r, &marks), 0);
  EXPECT_EQ(ParseCallerIdLine("TIME=1405", &r, &marks), 1);

  // A number with a value after all: it is the number, and counts as one.
  EXPECT_EQ(ParseCallerIdLine("DDN = 9055550177", &r, &marks), 1);
  EXPECT_FALSE(marks.numberWithheld);
  EXPECT_STREQ(r.number, "9055550177");

  // Without date and time a withheld number completes nothing.
  CallRecord onlyDate = Empty();
  CallerIdMarks fresh{};
  EXPECT_EQ(ParseCallerIdLine("DATE=0321", &onlyDate, &fresh), 0);
  EXPECT_EQ(ParseCallerIdLine("NMBR=", &onlyDate, &fresh), 0);
  EXPECT_TRUE(fresh.numberWithheld);
}

// Only a number line's "=" makes an empty value a withheld number: other
// keywords without a value, and a number keyword with blanks only, are still
// no field, and leave the record and its marks alone.
TEST(CallerIdParse, OtherEmptyValuesAreStillRejected) {
  const char* lines[] = {"NMBR", "NMBR  ", "NAME=", "NAME = ", "DATE=", "TIME =  ", "DDN",
                         "NMBRX=", "DDN_NMBRX=", "ANID=", "CDID=", "NDID=", "USER="};
  for (const char* line : lines) {
    CallRecord r = Empty();
    std::strcpy(r.date, "0321");
    std::strcpy(r.time, "1405");
    std::strcpy(r.name, "KEEP");
    std::strcpy(r.number, "5551212");
    CallRecord before = r;
    CallerIdMarks marks{};
    marks.fieldTaken = true;
    EXPECT_EQ(ParseCallerIdLine(line, &r, &marks), 0) << line;
    EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0) << line;
    EXPECT_FALSE(marks.numberWithheld) << line;
    EXPECT_FALSE(marks.fieldTaken) << line;
  }
}

TEST(TextHelpers, TrimTrailingAndIsAllDigits) {
  struct Trim {
    const char* in;
    char ch;
    const char* out;
  } trims[] = {
      {"AB  ", ' ', "AB"}, {"   ", ' ', ""}, {"", ' ', ""}, {"A B", ' ', "A B"},
      {"X--", '-', "X"},   {" A", ' ', " A"},
  };
  for (const Trim& t : trims) {
    char buffer[16];
    std::strcpy(buffer, t.in);
    TrimTrailing(buffer, t.ch);
    EXPECT_STREQ(buffer, t.out) << '"' << t.in << '"';
  }
  EXPECT_EQ(IsAllDigits("4165551234"), 1);
  EXPECT_EQ(IsAllDigits("416 5551234"), 0);
  EXPECT_EQ(IsAllDigits(""), 1);
  EXPECT_EQ(IsAllDigits("12a"), 0);
  EXPECT_EQ(IsAllDigits("\xB2"), 0);  // superscript two in Latin-1 is not a digit
}

}  // namespace
