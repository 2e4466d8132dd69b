/*
 * Pins down how settings are found, changed, removed, loaded and saved in an INI text that is kept
 * as raw bytes. The in-memory tests wrap an IniText in Text, call one function and compare the
 * whole text afterwards, so an unwanted change to any byte shows. Reading and writing are held to
 * the same rules: a value that was set must be read back by Get, and a name that could not be
 * found again is refused. The file tests use a temporary folder and replace single system calls to
 * provoke failures, which PlatSysReset undoes.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <string>

#include "app/ini.h"
#include "platform/syscalls.h"
#include "support/temp_dir.h"

namespace {

// An IniText over the given bytes, freed at the end of the scope.
struct Text {
  // Uses EXPECT because the fatal ASSERT macros return from the function and cannot be used in a
  // constructor.
  explicit Text(const std::string& bytes) {
    IniInit(&ini);
    EXPECT_EQ(IniSetText(&ini, bytes.data(), bytes.size()), 1);
  }
  ~Text() { IniFree(&ini); }
  // An empty text may have no buffer, and a std::string must not be built from null. Passing the
  // length keeps NUL bytes that a C string would end at.
  std::string Bytes() const { return std::string(ini.bytes ? ini.bytes : "", ini.length); }
  IniText ini;
};

// Used as the default in Get. No case has it as a real value, so a missing key can be told from an
// empty one.
constexpr const char* kMissing = "<missing>";

// Reads a value into a buffer of exactly size bytes, the closing NUL included. The buffer starts
// full of '#', so a missing NUL would show up as extra characters in the result.
std::string Get(const IniText* ini, const char* section, const char* key, size_t size = 260) {
  std::string buffer(size, '#');
  IniGetString(ini, section, key, kMissing, buffer.data(), size);
  return std::string(buffer.c_str());
}

TEST(IniRead, FindsKeysByTheFileRules) {
  const std::string longLine(100000, 'z');
  // The cases fix who wins when names repeat: the first key, and the first section even if the
  // wanted key stands only in the second one. A line end is an LF with the CRs before it; a CR
  // alone ends nothing, so "[common]\rcom=3\r" is a single line with no key to find.
  struct Case {
    const char* what;
    // A std::string, since two cases contain a NUL and have to give their length, 30 and 20 bytes.
    // Built from the bare literal they would end at that NUL.
    std::string file;
    const char* section;
    const char* key;
    std::string value;
  } cases[] = {
      {"plain", "[common]\r\nhang800=1\r\n", "common", "hang800", "1"},
      {"case of names", "[COMMON]\r\nHang800=1\r\n", "Common", "HANG800", "1"},
      {"blanks around names and =", " \t[ common ]\t\r\n  hang800 \t= \t1 x \t\r\n", "common",
       "hang800", "1 x"},
      {"LF lines, no final line end", "[modem]\nanswer=ATA\nhangup=ATH", "modem", "hangup", "ATH"},
      {"CRs before LF belong to the line end", "[modem]\r\r\nanswer=ATA\r\r\n", "modem", "answer",
       "ATA"},
      {"= inside the value", "[modem]\r\ninitcmd3=AT#CID=1\r\n", "modem", "initcmd3", "AT#CID=1"},
      {"empty value", "[modem]\r\ninitcmd4=\r\n", "modem", "initcmd4", ""},
      {"blank value", "[modem]\r\ninitcmd4=   \r\n", "modem", "initcmd4", ""},
      {"text after the section's ]", "[common] ; the first [one]\r\ncom=3\r\n", "common", "com",
       "3"},
      {"key of another section", "[modem]\r\ncom=3\r\n[common]\r\nx=1\r\n", "common", "com",
       kMissing},
      {"no sections at all", "com=3\r\nhang800=1\r\n", "common", "com", kMissing},
      {"keys before the first section", "com=3\r\n[common]\r\nhang800=1\r\n", "common", "com",
       kMissing},
      {"duplicate key: the first wins", "[common]\r\ncom=3\r\ncom=4\r\n", "common", "com", "3"},
      {"duplicate section: the first wins",
       "[common]\r\ncom=3\r\n[modem]\r\n[Common]\r\ncom=4\r\nhang900=1\r\n", "common", "hang900",
       kMissing},
      {"comment", "[common]\r\n;com=3\r\n  ; com=4\r\n", "common", "com", kMissing},
      {"line without =", "[common]\r\ncom\r\n", "common", "com", kMissing},
      {"empty name", "[common]\r\n = 3\r\n", "common", "", kMissing},
      {"[ without ] is no section", "[common]\r\n[modem\r\ncom=3\r\n", "common", "com", "3"},
      {"section name with inner blank", "[com mon]\r\ncom=3\r\n", "com mon", "com", "3"},
      {"binary bytes around",
       std::string("\x01\xff\x00\x7f\r\n[common]\r\n\xfe=\x80\r\ncom=\xe9t\xe9\r\n", 30), "common",
       "com", "\xe9t\xe9"},
      {"NUL ends the value as a text", std::string("[common]\r\narea=a\0b\r\n", 20), "common",
       "area", "a"},
      {"overlong lines", "[common]\r\n" + longLine + "\r\nlong=" + longLine + "\r\ncom=3",
       "common", "com", "3"},
      {"empty file", "", "common", "com", kMissing},
      {"CR only is no line end", "[common]\rcom=3\r", "common", "com", kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Text text(c.file);
    EXPECT_EQ(Get(&text.ini, c.section, c.key), c.value);
    // Reading never changes the text.
    EXPECT_EQ(text.Bytes(), c.file);
  }
}

TEST(IniRead, TextsAreCutToTheirRoom) {
  Text text("[common]\r\nareacode=" + std::string(300, 'a') + "\r\n[modem]\r\nanswer=ATH1\r\n");
  // A size of 260 leaves room for 259 characters and the NUL. In the same way 4 gives "ATH", and 1
  // leaves nothing but the NUL.
  EXPECT_EQ(Get(&text.ini, "common", "areacode", 260), std::string(259, 'a'));
  EXPECT_EQ(Get(&text.ini, "modem", "answer", 4), "ATH");
  EXPECT_EQ(Get(&text.ini, "modem", "answer", 1), "");
  // A default is cut alike.
  char small[4];
  // The result is the number of characters stored, not counting the NUL and not the full length of
  // the default.
  EXPECT_EQ(IniGetString(&text.ini, "modem", "none", "AT#CID=1", small, sizeof small), 3u);
  EXPECT_STREQ(small, "AT#");
}

// Digits are taken up to the first other character and the sum wraps at 32 bits, then is read as
// signed. 4294967295 becomes -1, and 99999999999 less 23 times 4294967296 leaves 1215752191. At
// most one sign is accepted, directly before the digits.
TEST(IniRead, IntegersReadAsSigned32BitPatterns) {
  struct Case {
    const char* value;
    int32_t expected;
  } cases[] = {
      {"0", 0},
      {"3", 3},
      {"-1", -1},
      {"+7", 7},
      {"4294967295", -1},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MIN},
      {"-2147483648", INT32_MIN},
      {"4294967296", 0},
      {"99999999999", 1215752191},
      {"12abc", 12},
      {"  42  ", 42},
      {"007", 7},
      {"yes", 0},
      {"", 0},
      {"-", 0},
      {"+-1", 0},
      {"- 1", 0},
      {"0x10", 0},
      {"1.9", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Text text(std::string("[common]\r\ncom=") + c.value + "\r\n");
    // The default 55 is none of the expected values, so the cases giving 0 show that a key without
    // a usable number does not fall back to the default.
    EXPECT_EQ(IniGetInt(&text.ini, "common", "com", 55), c.expected);
  }
  Text none("[common]\r\n");
  EXPECT_EQ(IniGetInt(&none.ini, "common", "com", 55), 55);
  EXPECT_EQ(IniGetInt(&none.ini, "common", "com", -9), -9);
}

// An existing key has only the part after its "=" replaced. A new key goes after the section's
// last line with content, ahead of the blank and comment lines that follow, so a comment above the
// next section stays with it. Added lines end in CR LF even in a file of LF lines.
TEST(IniWrite, ChangesOnlyWhatTheKeyNeeds) {
  const std::string longLine(70000, 'q');
  // A last line that ends in a CR alone counts as unfinished, so it gets a full CR LF before the
  // new line: "a=1\r" becomes "a=1\r\r\n". A value is cut at its first line end, otherwise
  // "ATA\r\n[common]\r\ncom=9" would add a section of its own.
  struct Case {
    const char* what;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  } cases[] = {
      {"new file", "", "common", "windowx", "128", "[common]\r\nwindowx=128\r\n"},
      {"replaced in place", "[common]\r\ncom=0\r\nhang800=0\r\n", "common", "com", "3",
       "[common]\r\ncom=3\r\nhang800=0\r\n"},
      {"name, blanks and LF of the line stay", "[Common]\nCOM \t= 0  \nx\n", "common", "com", "7",
       "[Common]\nCOM \t=7\nx\n"},
      {"longer and shorter values", "[modem]\r\nanswer=A\r\nz=1\r\n", "modem", "answer",
       "ATH1;ATH1;ATH1", "[modem]\r\nanswer=ATH1;ATH1;ATH1\r\nz=1\r\n"},
      {"emptied", "[modem]\r\ninitcmd4=ATX\r\n", "modem", "initcmd4", "",
       "[modem]\r\ninitcmd4=\r\n"},
      {"empty key added as key=", "[modem]\r\n", "modem", "initcmd5", "",
       "[modem]\r\ninitcmd5=\r\n"},
      {"last line without a line end keeps having none", "[common]\r\ncom=1", "common", "com", "2",
       "[common]\r\ncom=2"},
      {"missing key after the section's last key line",
       "[common]\r\na=1\r\n\r\n; the modem\r\n[modem]\r\nb=2\r\n", "common", "c", "3",
       "[common]\r\na=1\r\nc=3\r\n\r\n; the modem\r\n[modem]\r\nb=2\r\n"},
      {"missing key in a section with no keys", "[common]\r\n\r\n[modem]\r\n", "common", "c", "3",
       "[common]\r\nc=3\r\n\r\n[modem]\r\n"},
      {"missing key, lines without meaning count as content", "[common]\r\njunk\r\n;note\r\n",
       "common", "c", "3", "[common]\r\njunk\r\nc=3\r\n;note\r\n"},
      {"missing key after a last line without a line end", "[common]\r\na=1", "common", "b", "2",
       "[common]\r\na=1\r\nb=2\r\n"},
      {"header is the last line, without a line end", "[common]", "common", "a", "1",
       "[common]\r\na=1\r\n"},
      {"last line ending in a CR without its LF", "[common]\r\na=1\r", "common", "b", "2",
       "[common]\r\na=1\r\r\nb=2\r\n"},
      {"header ending in a CR without its LF", "[common]\r", "common", "a", "1",
       "[common]\r\r\na=1\r\n"},
      {"missing section at the end", "[common]\r\na=1\r\n", "modem", "answer", "ATH1",
       "[common]\r\na=1\r\n[modem]\r\nanswer=ATH1\r\n"},
      {"missing section after a last line without a line end", "[common]\nx=1", "modem", "hangup",
       "ATH0", "[common]\nx=1\r\n[modem]\r\nhangup=ATH0\r\n"},
      {"no sections at all", "com=5\r\njunk", "common", "com", "1",
       "com=5\r\njunk\r\n[common]\r\ncom=1\r\n"},
      {"duplicate key: the first is written", "[common]\r\ncom=1\r\ncom=2\r\n", "common", "com",
       "9", "[common]\r\ncom=9\r\ncom=2\r\n"},
      {"duplicate section: the first is written",
       "[common]\r\na=1\r\n[modem]\r\n[common]\r\nb=2\r\n", "common", "b", "3",
       "[common]\r\na=1\r\nb=3\r\n[modem]\r\n[common]\r\nb=2\r\n"},
      {"a line end in the value is cut off", "[modem]\r\nanswer=x\r\n", "modem", "answer",
       "ATA\r\n[common]\r\ncom=9", "[modem]\r\nanswer=ATA\r\n"},
      {"binary bytes and overlong lines stay",
       std::string("\x01\xff\x00\r\n[common]\r\n", 15) + longLine + "\r\ncom=0\r\n\xfe\x80\n",
       "common", "com", "4",
       std::string("\x01\xff\x00\r\n[common]\r\n", 15) + longLine + "\r\ncom=4\r\n\xfe\x80\n"},
      {"the same text is a change of nothing", "[common]\r\ncom=4\r\n", "common", "com", "4",
       "[common]\r\ncom=4\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Text text(c.before);
    // Success is 1 even when the key already had this value and no byte changes.
    ASSERT_EQ(IniSetString(&text.ini, c.section, c.key, c.value), 1);
    EXPECT_EQ(text.Bytes(), c.after);
    // What was written is what is read back.
    std::string expected(c.value, std::strcspn(c.value, "\r\n"));
    // The expected text stops at the first CR or LF of the value, so the cut case reads back
    // "ATA".
    EXPECT_EQ(Get(&text.ini, c.section, c.key), expected);
  }
}

TEST(IniWrite, RemovingAKeyTakesOnlyItsLine) {
  struct Case {
    const char* what;
    std::string before;
    const char* section;
    const char* key;
    int removed;
    std::string after;
    int stillThere;  // a later duplicate is found now
  } cases[] = {
      {"its line and line end", "[modem]\r\na=1\r\ncidcmd=AT+VCID=1\r\nb=2\r\n", "modem", "cidcmd",
       1, "[modem]\r\na=1\r\nb=2\r\n", 0},
      {"any letter case, blanks around", "[Modem]\n  CIDCMD = x\nb=2\n", "modem", "cidcmd", 1,
       "[Modem]\nb=2\n", 0},
      {"the last line without a line end", "[modem]\r\na=1\r\ncidcmd=x", "modem", "cidcmd", 1,
       "[modem]\r\na=1\r\n", 0},
      {"the first of duplicates", "[modem]\r\ncidcmd=1\r\ncidcmd=2\r\n", "modem", "cidcmd", 1,
       "[modem]\r\ncidcmd=2\r\n", 1},
      {"the same key in another section stays", "[common]\r\ncidcmd=1\r\n[modem]\r\n", "modem",
       "cidcmd", 0, "[common]\r\ncidcmd=1\r\n[modem]\r\n", 0},
      {"no such key", "[modem]\r\na=1\r\n", "modem", "cidcmd", 0, "[modem]\r\na=1\r\n", 0},
      {"empty text", "", "modem", "cidcmd", 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Text text(c.before);
    // The result says whether a line was taken out. Where the key is missing it is 0 and the text
    // must be unchanged.
    EXPECT_EQ(IniRemoveKey(&text.ini, c.section, c.key), c.removed);
    EXPECT_EQ(text.Bytes(), c.after);
    // After the first of two duplicates is removed the second one comes into effect, so a caller
    // that wants the key gone has to go on until the result is 0.
    EXPECT_EQ(IniHasKey(&text.ini, c.section, c.key), c.stillThere);
  }
}

// Each name would be read differently from how it was written: "]" ends a section name and "=" a
// key, ";" starts a comment, "[" can start a section, a CR or LF can break the line, and blanks
// around a name are dropped when reading. Empty and null names are refused as well.
TEST(IniWrite, NamesThatCouldNotBeReadBackAreRefused) {
  struct Case {
    const char* section;
    const char* key;
  } cases[] = {
      {"common", ""},       {"common", "  "},     {"", "com"},         {"com]mon", "com"},
      {"common", "a=b"},    {"common", ";com"},   {"common", "[com"},  {"common", "co\nm"},
      {"com\rmon", "com"},  {nullptr, "com"},     {"common", nullptr}, {"common", " com"},
      {"common ", "com"},
  };
  for (const Case& c : cases) {
    Text text("[common]\r\ncom=1\r\n");
    EXPECT_EQ(IniSetString(&text.ini, c.section, c.key, "2"), 0);
    // A refusal must come before any change, so the text still has its old bytes.
    EXPECT_EQ(text.Bytes(), "[common]\r\ncom=1\r\n");
  }
}

class IniFiles : public ::testing::Test {
 protected:
  // Puts the real system calls back even when a failed ASSERT ended the test while one was
  // replaced; otherwise later tests would fail as well.
  void TearDown() override { PlatSysReset(); }
  TempDir dir;
};

TEST_F(IniFiles, LoadTellsMissingFromUnreadable) {
  // One IniText serves every load in this test, so each load must replace what the one before
  // left, and a failed load must empty it.
  IniText ini;
  IniInit(&ini);
  EXPECT_EQ(IniLoad(&ini, dir.File("none.ini").c_str()), INI_MISSING);
  EXPECT_EQ(ini.length, 0u);

  // A last line without a line end and a NUL come through byte for byte.
  const std::string bytes("[common]\r\ncom=\0" "3\r\nx", 19);
  // The literal is split after \0 because "\03" would be read as a single character. The length of
  // 19 counts the NUL.
  WriteFileBytes(dir.File("a.ini"), bytes);
  EXPECT_EQ(IniLoad(&ini, dir.File("a.ini").c_str()), INI_LOADED);
  EXPECT_EQ(std::string(ini.bytes, ini.length), bytes);

  // A folder of that name, and a read that fails, leave an empty text.
  ASSERT_EQ(mkdir(dir.File("folder.ini").c_str(), 0755), 0);
  EXPECT_EQ(IniLoad(&ini, dir.File("folder.ini").c_str()), INI_FAILED);
  // The text of a.ini was loaded just before, so a length of 0 shows that the failure discarded
  // it.
  EXPECT_EQ(ini.length, 0u);
  // A FIFO with nobody writing to it would hold the start-up forever.
  ASSERT_EQ(mkfifo(dir.File("fifo.ini").c_str(), 0600), 0);
  EXPECT_EQ(IniLoad(&ini, dir.File("fifo.ini").c_str()), INI_FAILED);
  EXPECT_EQ(ini.length, 0u);

  // Every read through PlatSys fails from here until the reset. The file itself loaded well above,
  // so the read is the only thing that can make this load fail.
  PlatSys().read = [](int, void*, size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(IniLoad(&ini, dir.File("a.ini").c_str()), INI_FAILED);
  EXPECT_EQ(ini.length, 0u);
  PlatSysReset();

  // An empty file is a file.
  WriteFileBytes(dir.File("empty.ini"), "");
  // Must not be reported as INI_MISSING, although the text is just as empty in both cases.
  EXPECT_EQ(IniLoad(&ini, dir.File("empty.ini").c_str()), INI_LOADED);
  EXPECT_EQ(ini.length, 0u);
  IniFree(&ini);
}

TEST_F(IniFiles, OversizedFilesAreRefused) {
  IniText ini;
  IniInit(&ini);
  std::string big(kIniMaxFileBytes, 'x');
  WriteFileBytes(dir.File("limit.ini"), big);
  EXPECT_EQ(IniLoad(&ini, dir.File("limit.ini").c_str()), INI_LOADED);
  // The limit itself is still allowed; the single byte added next is what makes the file too
  // large.
  EXPECT_EQ(ini.length, kIniMaxFileBytes);
  big.push_back('y');
  WriteFileBytes(dir.File("over.ini"), big);
  EXPECT_EQ(IniLoad(&ini, dir.File("over.ini").c_str()), INI_FAILED);
  EXPECT_EQ(ini.length, 0u);
  IniFree(&ini);
}

TEST_F(IniFiles, SaveWritesTheWholeTextOrLeavesTheOldFile) {
  std::string path = dir.File("vexor.ini");
  WriteFileBytes(path, "[common]\r\ncom=1\r\n");
  Text text("[common]\r\ncom=2\r\n");
  EXPECT_EQ(IniSave(&text.ini, path.c_str()), 1);
  EXPECT_EQ(ReadFileBytes(path), "[common]\r\ncom=2\r\n");

  Text other("[common]\r\ncom=3\r\n");
  // Fails as a full disk would, with nothing written.
  PlatSys().write = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  EXPECT_EQ(IniSave(&other.ini, path.c_str()), 0);
  PlatSysReset();
  // The old content is still there, so saving must not truncate the file before the new bytes have
  // been written.
  EXPECT_EQ(ReadFileBytes(path), "[common]\r\ncom=2\r\n");

  // A text that was only initialised saves as an empty file; having nothing to write is no
  // failure.
  IniText empty;
  IniInit(&empty);
  EXPECT_EQ(IniSave(&empty, path.c_str()), 1);
  EXPECT_EQ(ReadFileBytes(path), "");
}

}  // namespace
