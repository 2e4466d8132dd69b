/*
 * Builds call records from a table of cases, formats each into a log line with FormatCallLogLine,
 * then parses that line with ParseCallLogLine and compares the fields. The expected values are
 * written out rather than copied from the input, because the trip changes some: dates and times
 * gain separators, and an overlong number is cut. The cases share no state, since each pass of the
 * loop uses its own line buffer and its own output record.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/call_log_line.h"

namespace {

CallRecord Call(const std::string& number, const char* date, const char* time,
                const std::string& name) {
  CallRecord record;
  // Gives the bytes behind each terminator a fixed value, so a short field such as the date "3" is
  // the same input on every run.
  std::memset(&record, 0, sizeof record);
  std::snprintf(record.number, sizeof record.number, "%s", number.c_str());
  std::snprintf(record.date, sizeof record.date, "%s", date);
  std::snprintf(record.time, sizeof record.time, "%s", time);
  std::snprintf(record.name, sizeof record.name, "%s", name.c_str());
  return record;
}

// What the writer lays out is what list editing reads back: the two sides of
// the line must agree on every column, including where a line stops being a
// call line at all.
TEST(CallLogLineRoundTrip, AWrittenCallReadsBackAsItsOwnFields) {
  const std::string ten = "4165551234";
  struct Case {
    const char* what;
    CallRecord call;
    // Supplies the year the record lacks: "1231" with "01/01/31" reads back as "12/31/31".
    const char* today;
    int result;  // -1: not a call line, the record is left alone
    std::string number;
    const char* date;
    const char* time;
    std::string name;
  } cases[] = {
      {"the example", Call(ten, "0321", "1405", "SMITH JOHN"), "03/21/24", 1, ten, "03/21/24",
       "14:05", "SMITH JOHN"},
      {"the year is today's", Call(ten, "1231", "2359", "X"), "01/01/31", 1, ten, "12/31/31", "23:59",
       "X"},
      {"no name", Call(ten, "0321", "1405", ""), "03/21/24", 1, ten, "03/21/24", "14:05", ""},
      {"eleven digits keep their 1", Call("1" + ten, "0321", "1405", "X"), "03/21/24", 1, "1" + ten,
       "03/21/24", "14:05", "X"},
      {"twenty digits, the most read back", Call(std::string(20, '7'), "0321", "1405", "X"),
       "03/21/24", 1, std::string(20, '7'), "03/21/24", "14:05", "X"},
      {"23 digits come back as 20", Call(std::string(23, '7'), "0321", "1405", "X"), "03/21/24", 1,
       std::string(20, '7'), "03/21/24", "14:05", "X"},
      {"an empty number counts as digits", Call("", "0321", "1405", "X"), "03/21/24", 1, "",
       "03/21/24", "14:05", "X"},
      {"dashes: read back, not a digit number", Call("416-555-1234", "0321", "1405", "X"), "03/21/24",
       0, "416-555-1234", "03/21/24", "14:05", "X"},
      {"blanks inside the number stay", Call("416 555", "0321", "1405", "X"), "03/21/24", 0,
       "416 555", "03/21/24", "14:05", "X"},
      {"a name's own blanks stay", Call(ten, "0321", "1405", " A  B "), "03/21/24", 1, ten,
       "03/21/24", "14:05", " A  B "},
      {"the longest name", Call(ten, "0321", "1405", std::string(63, 'N')), "03/21/24", 1, ten,
       "03/21/24", "14:05", std::string(63, 'N')},
      {"bytes of 0x80 and up", Call(ten, "0321", "1405", "\xC9MILE \xFF"), "03/21/24", 1, ten,
       "03/21/24", "14:05", "\xC9MILE \xFF"},
      // A short date ends the line early: with one character it is still
      // just long enough to be read back, empty it is not.
      {"one-character date", Call(ten, "3", "1405", "X"), "03/21/24", 1, ten, "3", "", ""},
      {"empty date", Call(ten, "", "1405", "X"), "03/21/24", -1, "", "", "", ""},
      {"two-character time", Call(ten, "0321", "14", "X"), "03/21/24", 1, ten, "03/21/24", "14:",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char line[kCallLineSize];
    FormatCallLogLine(&c.call, c.today, line);
    // The parser takes no length, so an unterminated line must stop the test here.
    ASSERT_NE(std::memchr(line, 0, sizeof line), nullptr);

    CallRecord back;
    // A nonzero fill shows which fields the parser wrote: an untouched one still starts with 0x5a,
    // and one left without a terminator would compare unequal.
    std::memset(&back, 0x5a, sizeof back);
    int result = ParseCallLogLine(line, &back);
    if (c.result < 0) {
      // A return of 0 also means a call whose number is not all digits, as with "416-555-1234", so
      // the untouched fill is what tells the two apart.
      EXPECT_EQ(result, 0);
      EXPECT_EQ(back.number[0], 0x5a);
      // The fields still hold the fill, with no terminator to end a string comparison.
      continue;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(std::string(back.number), c.number);
    EXPECT_STREQ(back.date, c.date);
    EXPECT_STREQ(back.time, c.time);
    EXPECT_EQ(std::string(back.name), c.name);
  }
}

}  // namespace
