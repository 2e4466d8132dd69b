#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

// The bytes that may not pass into a list line or onto a terminal: those
// below a blank and DEL. A blank, "~" and every byte of 0x80 or more (UTF-8
// and Latin-1 letters) are text.
TEST(TextControlBytes, BelowABlankAndDelAreControlBytes) {
  struct Case {
    unsigned char byte;
    bool control;
  } cases[] = {
      {0x00, true},  {0x07, true},  {0x09, true},  {0x0a, true},  {0x0d, true},
      {0x1b, true},  {0x1f, true},  {0x20, false}, {0x41, false}, {0x5c, false},
      {0x7e, false}, {0x7f, true},  {0x80, false}, {0x9b, false}, {0xc9, false},
      {0xff, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsControlByte(c.byte), c.control) << int(c.byte);
}

TEST(TextControlBytes, FirstControlByteCountsEveryByteOfTheView) {
  struct Case {
    std::string text;
    long at;
  } cases[] = {
      {"", -1},
      {"SMITH JOHN", -1},
      {"G\xC3\x89RARD", -1},
      {"PAL\r4165550199", 3},
      {"\x1b[2J", 0},
      {"END\x7f", 3},
      {std::string("NUL\0AFTER", 9), 3},  // a NUL within the text counts too
      {"TAB\tAND\x1b", 3},               // the first of several
  };
  for (const Case& c : cases) EXPECT_EQ(FirstControlByte(c.text), c.at) << c.text;
}

// Escaped for a terminal: each control byte as \xHH, lower-case; everything
// else, the backslash and the bytes of 0x80 and more among them, as it is.
TEST(TextControlBytes, EscapingWritesOnlyControlBytesAsHex) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"6135550199  03/21/24  SPAM CALLER", "6135550199  03/21/24  SPAM CALLER"},
      {"EVIL\x1b[2J", "EVIL\\x1b[2J"},
      {"BELL\x07", "BELL\\x07"},
      {"A\tB\r\n", "A\\x09B\\x0d\\x0a"},
      {std::string("\0", 1), "\\x00"},
      {"\x7f\x1f", "\\x7f\\x1f"},
      {"G\xC3\x89RARD \xC9", "G\xC3\x89RARD \xC9"},
      {"C:\\LISTS \\x1b", "C:\\LISTS \\x1b"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControlBytes(c.text), c.shown) << c.text;
}

}  // namespace
