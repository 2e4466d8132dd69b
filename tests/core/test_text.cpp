#include <gtest/gtest.h>

#include <cstdio>

#include "base/text.h"

namespace {

// Text is single-byte in no particular code page: only "A" to "Z" fold. A
// Latin-1 letter such as 0xC9 and its lower-case 0xE9 stay two bytes, as
// does every neighbour of the ASCII letters.
TEST(TextCase, OnlyTheAsciiLettersFold) {
  struct Case {
    char in;
    char out;
  } cases[] = {
      {'A', 'a'},       {'Z', 'z'},       {'M', 'm'},       {'a', 'a'},       {'z', 'z'},
      {'@', '@'},       {'[', '['},       {'`', '`'},       {'{', '{'},       {'_', '_'},
      {'\xC0', '\xC0'}, {'\xC9', '\xC9'}, {'\xDE', '\xDE'}, {'\xE9', '\xE9'}, {'\xFF', '\xFF'},
      {'\x80', '\x80'}, {'\0', '\0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FoldAscii(c.in), c.out) << static_cast<int>(static_cast<unsigned char>(c.in));
  }
}

int Sign(int value) { return (value > 0) - (value < 0); }

TEST(TextCase, CompareFoldsToLowerAndOrdersBytesUnsigned) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"SMITH", "smith", 0},
      {"Smith John", "sMITH jOHN", 0},
      {"", "", 0},
      {"ADAMS", "jones", -1},
      {"smith", "SMITH JOHN", -1},  // a text before its longer self
      {"_X", "ADAMS", -1},          // "_" (0x5F) is below "a" though above "A"
      {"ZED", "_X", 1},
      {"\xC9MILE", "ZED", 1},       // 0xC9 is above every ASCII byte
      {"\xC9MILE", "\xE9MILE", -1}, // and stays apart from 0xE9
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(CompareIgnoringCase(c.a, c.b)), c.order) << c.a << " / " << c.b;
    EXPECT_EQ(Sign(CompareIgnoringCase(c.b, c.a)), -c.order) << c.b << " / " << c.a;
  }
}

TEST(TextCase, SameIgnoringCaseTakesExactlyTheGivenLength) {
  struct Case {
    const char* text;
    size_t length;
    const char* word;
    int same;
  } cases[] = {
      {"nmbr = 4165551234", 4, "NMBR", 1},  // the rest of the text is not looked at
      {"NmBr", 4, "NMBR", 1},
      {"NMBR", 3, "NMBR", 0},               // a prefix is not the word
      {"NMBRX", 5, "NMBR", 0},
      {"", 0, "", 1},
      {"DATE", 4, "DATA", 0},
      {"\xC9T\xC9", 3, "\xE9T\xE9", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameIgnoringCase(c.text, c.length, c.word), c.same) << c.text << " / " << c.word;
  }
}

TEST(TextLongDistance, AnElevenCharacterNumberWithALeadingOneStandsForItsLastTen) {
  struct Case {
    const char* number;
    const char* stands_for;
  } cases[] = {
      {"14165551234", "4165551234"},
      {"4165551234", "4165551234"},
      {"1416555123", "1416555123"},      // ten characters: its 1 is a digit of its own
      {"141655512345", "141655512345"},  // twelve
      {"24165551234", "24165551234"},
      {"11111111111", "1111111111"},
      {"1", "1"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(WithoutLongDistanceOne(c.number), c.stands_for) << c.number;
    char number[24];
    std::snprintf(number, sizeof number, "%s", c.number);
    DropLongDistanceOne(number);
    EXPECT_STREQ(number, c.stands_for) << c.number;
  }
}

}  // namespace
