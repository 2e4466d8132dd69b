/*
 * Drives the MemFile calls against an in-memory byte block, real files in a temporary folder and
 * injected faults, and checks content, position, capacity, the modified flag and merrno after
 * them. Most cases are rows of a table: a loop builds a new file for each row, applies one call
 * and compares the outcome, with the row's name or values printed on failure. Two sets of global
 * switches produce failures: the PlatSys() table replaces single system calls, and mfailalloc
 * picks the allocation that fails. Both outlive a single call, so they are set after the setup
 * they must not disturb and put back afterwards.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "lists/memfile.h"
#include "platform/syscalls.h"
#include "support/temp_dir.h"

namespace {

// Closes with the discard argument set to 1, so a Handle going out of scope releases the file
// without writing it, even when it is bound to a path and modified. A file that must be written
// needs an explicit mflush or mclose first.
struct Discard {
  void operator()(MemFile* file) const { mclose(file, 0, 1); }
};
using Handle = std::unique_ptr<MemFile, Discard>;

// A file with no path holding bytes, at position, with modified cleared.
Handle FromBytes(const std::string& bytes, int32_t position = 0) {
  // Unbound, so it starts with an empty path and no modified flag. Code that needs a path calls
  // msetpath afterwards, which also sets the flag again.
  Handle file(mcreate(nullptr));
  // Empty content skips the write because mwrite refuses a count of 0 with EINVAL.
  if (!bytes.empty()) mwrite(bytes.data(), 1, static_cast<int>(bytes.size()), file.get());
  // The write leaves the position at the end, so it has to be moved. The position must lie within
  // 0 to the content length, or mseek refuses and the file stays at the end.
  mseek(file.get(), position, 0);
  // Comes after mwrite, which sets the flag; a later 1 can then only come from the call being
  // checked.
  mclearmodified(file.get());
  return file;
}

// Takes the length explicitly, because the content may hold NUL bytes that would end a C string
// early.
std::string Content(const MemFile* file) { return std::string(file->buffer, file->length); }

// Every line mgets gives, from the start, with the given count.
std::vector<std::string> ReadAll(MemFile* file, int count = 128) {
  // Relies on mgets returning nonzero at the end of the content. The limit of 100 lines keeps a
  // reader that does not advance from looping forever, and shows up as a wrong list instead.
  std::vector<std::string> lines;
  mseek(file, 0, 0);
  // A count of 0 still needs a valid pointer to pass, hence at least one element.
  std::vector<char> buffer(count > 0 ? count : 1);
  while (mgets(buffer.data(), count, file) == 0 && lines.size() < 100) lines.emplace_back(buffer.data());
  return lines;
}

// The errno the injected system calls fail with.
int injected = 0;

// Gives every case its own folder and undoes the global switches, so a fault set in one case
// cannot reach the next even if an assertion ended it early.
class MemFileTest : public ::testing::Test {
 protected:
  // Runs before dir is destroyed, so the replaced system calls are already gone when the folder
  // object is torn down.
  void TearDown() override {
    PlatSysReset();
    mfailalloc = 0;
  }
  TempDir dir;
};

// --- Loading -----------------------------------------------------------------

TEST_F(MemFileTest, LoadingKeepsEveryByteAndSizesTheBlockPastTheContent) {
  struct Case {
    size_t size;
    // The expected value is (size / 4096 + 1) * 4096, which leaves at least one byte beyond the
    // content: 4095 bytes fit in 4096, while 4096 bytes need 8192.
    int32_t capacity;
  } cases[] = {{0, 4096}, {1, 4096}, {4095, 4096}, {4096, 8192}, {8191, 8192}, {8192, 12288}};
  for (const Case& c : cases) {
    std::string bytes;
    // 7 has no common factor with 256, so each run of 256 bytes holds every byte value once; a
    // loader that treats any value specially would change the content.
    for (size_t i = 0; i < c.size; i++) bytes += static_cast<char>(i * 7 % 256);  // NULs, CRs, high bytes
    std::string path = dir.File("list.txt");
    WriteFileBytes(path, bytes);
    // A stale value put there on purpose: reading 0 afterwards shows that a successful mopen
    // clears merrno itself.
    merrno = 99;
    Handle file(mopen(path.c_str()));
    ASSERT_NE(file, nullptr) << c.size;
    EXPECT_EQ(merrno, 0);
    EXPECT_EQ(file->capacity, c.capacity) << c.size;
    EXPECT_EQ(Content(file.get()), bytes) << c.size;
    EXPECT_EQ(mtell(file.get()), 0);
    EXPECT_EQ(mmodified(file.get()), 0u);
    EXPECT_STREQ(mpath(file.get()), path.c_str());
  }
}

// Each row gives a path, an optional replacement for one system call and the errno expected. The
// injected errno must come through unchanged, while the folder, FIFO, size and path-length rows
// expect a code chosen by mopen.
TEST_F(MemFileTest, LoadFailuresGiveTheReasonAndNoFile) {
  std::string path = dir.File("list.txt");
  WriteFileBytes(path, "A\r\n");
  std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string path;
    void (*inject)(PlatSyscalls&);
    int error;
  } cases[] = {
      {"missing", dir.File("none.txt"), nullptr, ENOENT},
      {"folder", dir.path(), nullptr, EISDIR},
      // Opening a FIFO would wait for a writer; it is refused at once.
      {"fifo", fifo, nullptr, EISDIR},
      {"open refused", path,
       [](PlatSyscalls& s) { s.open = [](const char*, int, mode_t) -> int { errno = injected; return -1; }; },
       EACCES},
      {"size unknown", path,
       [](PlatSyscalls& s) { s.fstat = [](int, struct stat*) -> int { errno = injected; return -1; }; }, EIO},
      {"read fails", path,
       [](PlatSyscalls& s) { s.read = [](int, void*, size_t) -> ssize_t { errno = injected; return -1; }; },
       EIO},
      {"too big for 32 bits", path,
       [](PlatSyscalls& s) {
         s.fstat = [](int fd, struct stat* st) -> int {
           int rc = ::fstat(fd, st);
           // 3 << 30 is 3221225472, above the 32-bit signed maximum of 2147483647. Only the
           // reported size changes, so the refusal has to come from the size check and no huge
           // file is needed.
           st->st_size = 3LL << 30;
           return rc;
         };
       },
       EFBIG},
      {"path of 260", std::string(260, 'a'), nullptr, EINVAL},
  };
  for (const Case& c : cases) {
    // Removes the previous row's replacement first; otherwise a failing open would still be in
    // place for the row that means to fail fstat.
    PlatSysReset();
    injected = c.error;
    if (c.inject) c.inject(PlatSys());
    merrno = 0;
    EXPECT_EQ(mopen(c.path.c_str()), nullptr) << c.what;
    EXPECT_EQ(mgeterrno(), c.error) << c.what;
  }
  EXPECT_EQ(mopen(nullptr), nullptr);
  EXPECT_EQ(merrno, EINVAL);
}

// A file that shrinks between measuring and reading holds what was read, not
// stale block bytes.
TEST_F(MemFileTest, LoadTakesOnlyTheBytesActuallyRead) {
  std::string path = dir.File("list.txt");
  WriteFileBytes(path, "A\r\nB\r\n");
  // Reports 106 bytes for a file of 6, so the read comes up short and the length has to follow
  // what was read rather than what was measured.
  PlatSys().fstat = [](int fd, struct stat* st) -> int {
    int rc = ::fstat(fd, st);
    st->st_size += 100;
    return rc;
  };
  Handle file(mopen(path.c_str()));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Content(file.get()), "A\r\nB\r\n");
}

// A bound new file starts as modified so that closing it writes even an empty file; an unbound one
// has nowhere to be written and starts at 0. The path may have up to 259 characters, and 260 are
// refused with EINVAL rather than cut.
TEST_F(MemFileTest, CreateGivesAnEmptyFileFlaggedOnlyWhenBound) {
  Handle bound(mcreate(dir.File("new.txt").c_str()));
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound->capacity, 4096);
  EXPECT_EQ(mlength(bound.get()), 0);
  EXPECT_EQ(mmodified(bound.get()), 1u);
  Handle unbound(mcreate(nullptr));
  ASSERT_NE(unbound, nullptr);
  EXPECT_STREQ(mpath(unbound.get()), "");
  EXPECT_EQ(mmodified(unbound.get()), 0u);

  std::string longest(259, 'p');
  // The name is relative, but nothing appears on disk: mcreate works in memory and the Handle
  // discards on release.
  Handle edge(mcreate(longest.c_str()));
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(mpath(edge.get()), longest);
  EXPECT_EQ(mcreate((longest + "p").c_str()), nullptr);
  EXPECT_EQ(merrno, EINVAL);
}

// Every allocation a load or create makes can fail; each failure gives 12,
// no file, and leaks nothing (the sanitizer build checks the last part).
TEST_F(MemFileTest, OutOfMemoryWhileLoadingOrCreating) {
  std::string path = dir.File("list.txt");
  WriteFileBytes(path, "A\r\n");
  // 1 fails the first allocation and 2 the second, so the second round also covers giving back
  // what the first allocation obtained.
  for (int which : {1, 2}) {
    mfailalloc = which;
    merrno = 0;
    EXPECT_EQ(mopen(path.c_str()), nullptr) << which;
    EXPECT_EQ(merrno, ENOMEM) << which;
    // Set again because the mopen above has already used allocations; mcreate needs its own count.
    mfailalloc = which;
    merrno = 0;
    EXPECT_EQ(mcreate(path.c_str()), nullptr) << which;
    EXPECT_EQ(merrno, ENOMEM) << which;
  }
  mfailalloc = 0;
  Handle file(mopen(path.c_str()));
  EXPECT_NE(file, nullptr);
}

// --- Reading lines -------------------------------------------------------------

TEST_F(MemFileTest, LineReadsFollowTheLineEndRules) {
  std::string longLine(300, 'x');
  struct Case {
    const char* what;
    std::string content;
    int count;
    std::vector<std::string> lines;
  } cases[] = {
      {"blank lines are skipped", "A\r\n\r\nB", 128, {"A", "B"}},
      {"leading line end gives one empty text", "\r\nA", 128, {"", "A"}},
      {"only line ends", "\n\r\r\n\n", 128, {""}},
      {"any mix of CR and LF is one line end", "A\n\rB\r\r\nC\n", 128, {"A", "B", "C"}},
      {"last line without line end", "A\r\nB", 128, {"A", "B"}},
      {"empty content", "", 128, {}},
      {"overlong line comes in pieces", longLine + "\r\nC\r\n", 128,
       {std::string(127, 'x'), std::string(127, 'x'), std::string(46, 'x'), "C"}},
      {"piece exactly count-1 then line end", "ABC\r\nD", 4, {"ABC", "D"}},
      {"count 2 reads one byte at a time", "AB\r\nC", 2, {"A", "B", "C"}},
      {"count 0 reads nothing", "A\r\n", 0, {}},
  };
  for (const Case& c : cases) {
    Handle file = FromBytes(c.content);
    EXPECT_EQ(ReadAll(file.get(), c.count), c.lines) << c.what;
    EXPECT_EQ(merrno, 0) << c.what;  // the end is not an error
    // With count 0 nothing is consumed and the position stays at the start, so the check for
    // having reached the end does not apply.
    if (c.count > 0) {
      EXPECT_EQ(mtell(file.get()), mlength(file.get())) << c.what;
    }
    EXPECT_EQ(mmodified(file.get()), 0u) << c.what;
  }
}

TEST_F(MemFileTest, LineReadsSurviveBinaryBytes) {
  // The length of 8 is given because the literal holds a NUL, at which the string would otherwise
  // end after two bytes.
  std::string content("\x01\xff\0zz\r\n\x7f", 8);
  Handle file = FromBytes(content);
  char line[128];
  ASSERT_EQ(mgets(line, sizeof line, file.get()), 0);
  EXPECT_EQ(std::memcmp(line, "\x01\xff\0zz", 6), 0);  // the embedded NUL is copied, then a terminator
  // Five text bytes plus CR and LF: the position stands on the first byte of the next line, not on
  // the line end.
  EXPECT_EQ(mtell(file.get()), 7);
  ASSERT_EQ(mgets(line, sizeof line, file.get()), 0);
  EXPECT_STREQ(line, "\x7f");
  EXPECT_EQ(mgets(line, sizeof line, file.get()), -1);
}

// --- Seeking -------------------------------------------------------------------

TEST_F(MemFileTest, SeekTargetsAndRefusals) {
  struct Case {
    int32_t offset;
    int origin;
    int result;
    int32_t position;  // afterwards; 4 is where each case starts
  } cases[] = {
      {0, 0, 0, 0},    {10, 0, 0, 10},  {11, 0, 1, 4},  {-1, 0, 1, 4},
      {2, 1, 0, 6},    {-4, 1, 0, 0},   {-5, 1, 1, 4},  {7, 1, 1, 4},
      {0, 2, 0, 10},   {1, 2, 0, 9},    {10, 2, 0, 0},  {11, 2, 1, 4},  {-1, 2, 1, 4},
      {0, 3, 1, 4},    {0, -1, 1, 4},   {INT32_MAX, 1, 1, 4}, {INT32_MIN, 2, 1, 4},
  };
  for (const Case& c : cases) {
    Handle file = FromBytes("0123456789", 4);
    merrno = 0;
    EXPECT_EQ(mseek(file.get(), c.offset, c.origin), c.result) << c.offset << "/" << c.origin;
    EXPECT_EQ(mtell(file.get()), c.position) << c.offset << "/" << c.origin;
    EXPECT_EQ(merrno, c.result ? EINVAL : 0) << c.offset << "/" << c.origin;
  }
}

// --- Inserting and overwriting lines --------------------------------------------

TEST_F(MemFileTest, InsertPutsACrLfLineAtThePosition) {
  struct Case {
    std::string content;
    int32_t at;
    const char* text;
    std::string after;
    int32_t position;
  } cases[] = {
      {"", 0, "X", "X\r\n", 3},
      {"", 0, "X\n\r\n", "X\r\n", 3},
      {"", 0, "\r\n\n\r", "\r\n", 2},
      {"B\r\n", 0, "X", "X\r\nB\r\n", 3},
      {"B\r\n", 3, "X", "B\r\nX\r\n", 6},
      {"A\r\nB\r\n", 3, "XY\r", "A\r\nXY\r\nB\r\n", 7},
  };
  for (const Case& c : cases) {
    Handle file = FromBytes(c.content, c.at);
    EXPECT_EQ(minsert(c.text, file.get()), 0) << c.after;
    EXPECT_EQ(Content(file.get()), c.after);
    EXPECT_EQ(mtell(file.get()), c.position) << c.after;
    EXPECT_EQ(mmodified(file.get()), 1u) << c.after;
  }
  Handle file = FromBytes("B\r\n", 1);
  EXPECT_EQ(minsert("", file.get()), 0);
  EXPECT_EQ(minsert(nullptr, file.get()), 0);
  EXPECT_EQ(Content(file.get()), "B\r\n");
  EXPECT_EQ(mtell(file.get()), 1);
  EXPECT_EQ(mmodified(file.get()), 0u);
}

// Uses the same line form as minsert but writes over what is there: "X" becomes 3 bytes that
// replace three of the six A's, and the rest stays as it was. Where the line reaches past the end
// the file grows: "XY\n" at position 1 of "AB" replaces the B and ends at 1 + 4 = 5.
TEST_F(MemFileTest, PutsOverwritesAndExtends) {
  struct Case {
    std::string content;
    int32_t at;
    const char* text;
    std::string after;
    int32_t position;
  } cases[] = {
      {"AAAAAA\r\n", 0, "X", "X\r\nAAA\r\n", 3},
      {"AB", 1, "XY\n", "AXY\r\n", 5},
      {"", 0, "Z", "Z\r\n", 3},
  };
  for (const Case& c : cases) {
    Handle file = FromBytes(c.content, c.at);
    EXPECT_EQ(mputs(c.text, file.get()), 0);
    EXPECT_EQ(Content(file.get()), c.after);
    EXPECT_EQ(mtell(file.get()), c.position) << c.after;
    EXPECT_EQ(mmodified(file.get()), 1u);
  }
  Handle file = FromBytes("AB");
  EXPECT_EQ(mputs("", file.get()), 0);
  EXPECT_EQ(Content(file.get()), "AB");
  EXPECT_EQ(mmodified(file.get()), 0u);
}

// --- Growth --------------------------------------------------------------------

TEST_F(MemFileTest, GrowthKeepsContentAndPositionAndNeverShrinks) {
  Handle file(mcreate(nullptr));
  std::string block(4095, 'a');
  ASSERT_EQ(mwrite(block.data(), 1, 4095, file.get()), 4095);
  EXPECT_EQ(file->capacity, 4096);  // room for exactly 4095 stays
  mseek(file.get(), 10, 0);
  ASSERT_EQ(minsert("Q", file.get()), 0);  // 4098 bytes: next step
  EXPECT_EQ(file->capacity, 8192);
  EXPECT_EQ(mtell(file.get()), 13);
  // The tail has to move up by 3 bytes into the larger block: 10 + 3 + 4085 = 4098.
  EXPECT_EQ(Content(file.get()), std::string(10, 'a') + "Q\r\n" + std::string(4085, 'a'));

  std::string expected = Content(file.get());
  for (int i = 0; i < 3000; i++) {  // a realistic list: thousands of short lines
    ASSERT_EQ(minsert("4165551234", file.get()), 0);
  }
  // Each insert adds 10 digits and CR LF, 12 bytes, giving 4098 + 36000 = 40098. That lies in the
  // tenth step of 4096, so the capacity is 40960.
  EXPECT_EQ(mlength(file.get()), 4098 + 3000 * 12);
  EXPECT_EQ(file->capacity, (mlength(file.get()) / 4096 + 1) * 4096);
  EXPECT_EQ(mtell(file.get()), 13 + 3000 * 12);
  EXPECT_EQ(Content(file.get()).substr(0, 13), expected.substr(0, 13));
  EXPECT_EQ(Content(file.get()).substr(13 + 3000 * 12), expected.substr(13));

  // Remembered before everything is deleted, to show that emptying the file keeps the block it has
  // grown to.
  int32_t capacity = file->capacity;
  mseek(file.get(), 0, 0);
  EXPECT_EQ(mdelete(file.get(), mlength(file.get())), 0);
  EXPECT_EQ(mlength(file.get()), 0);
  EXPECT_EQ(file->capacity, capacity);
}

// A growth that cannot be had (no memory, or beyond 32 bits) fails with 12 and
// leaves the file exactly as it was.
TEST_F(MemFileTest, FailedGrowthLosesNothing) {
  // 4094 bytes leave room for one more in a block of 4096, so a 3-byte addition, 4097 in all, must
  // ask for a larger block.
  std::string full(4094, 'n');
  struct Case {
    const char* what;
    // minsert and mputs first allocate a copy of the line and then the larger block, so their
    // block is allocation 2; mwrite takes its bytes as given and its block is allocation 1.
    int failAt;  // allocation to fail; 0 none
    int (*op)(MemFile*);
  } cases[] = {
      {"insert, line copy", 1, [](MemFile* f) { return minsert("X", f); }},
      {"insert, block", 2, [](MemFile* f) { return minsert("X", f); }},
      {"puts, block", 2, [](MemFile* f) { return mputs("XYZ", f); }},
      {"write, block", 1, [](MemFile* f) { return mwrite("XYZ", 1, 3, f); }},
      {"write beyond 32 bits", 0, [](MemFile* f) { return mwrite("X", INT_MAX, 2, f); }},
  };
  for (const Case& c : cases) {
    Handle file = FromBytes(full, 4094);
    // Set only after FromBytes, whose own allocations would otherwise be the ones to fail.
    mfailalloc = c.failAt;
    EXPECT_EQ(c.op(file.get()), -1) << c.what;
    mfailalloc = 0;
    EXPECT_EQ(merrno, ENOMEM) << c.what;
    EXPECT_EQ(Content(file.get()), full) << c.what;
    EXPECT_EQ(file->capacity, 4096) << c.what;
    EXPECT_EQ(mtell(file.get()), 4094) << c.what;
    EXPECT_EQ(mmodified(file.get()), 0u) << c.what;
  }
}

// --- Items, deletion -------------------------------------------------------------

TEST_F(MemFileTest, ItemReadsAndWrites) {
  Handle file = FromBytes("0123456789");
  char out[64] = {};
  EXPECT_EQ(mread(out, 4, 5, file.get()), 2);  // 10 bytes hold two whole items
  EXPECT_EQ(std::string(out, 8), "01234567");
  EXPECT_EQ(mtell(file.get()), 8);
  EXPECT_EQ(mread(out, 4, 5, file.get()), 0);  // 2 bytes: no whole item
  EXPECT_EQ(mtell(file.get()), 8);
  mseek(file.get(), 0, 0);
  EXPECT_EQ(mread(out, 3, 2, file.get()), 2);  // the count limits
  EXPECT_EQ(mtell(file.get()), 6);
  EXPECT_EQ(mmodified(file.get()), 0u);

  mseek(file.get(), 8, 0);
  EXPECT_EQ(mwrite("ABCD", 2, 2, file.get()), 2);  // overwrites 2, extends by 2
  EXPECT_EQ(Content(file.get()), "01234567ABCD");
  EXPECT_EQ(mtell(file.get()), 12);
  EXPECT_EQ(mmodified(file.get()), 1u);

  struct Bad {
    int size, count;
  } bad[] = {{0, 1}, {1, 0}, {-1, 1}, {1, -1}};
  for (const Bad& b : bad) {
    merrno = 0;
    EXPECT_EQ(mread(out, b.size, b.count, file.get()), 0);
    EXPECT_EQ(merrno, EINVAL);
    // Cleared again so that the EINVAL seen next comes from mwrite and not from the mread before
    // it.
    merrno = 0;
    EXPECT_EQ(mwrite("x", b.size, b.count, file.get()), 0);
    EXPECT_EQ(merrno, EINVAL);
  }
  EXPECT_EQ(Content(file.get()), "01234567ABCD");
}

// Deletion removes bytes from the position onward and leaves the position where it was. A count
// past the end is cut to what remains, and a count of 0 succeeds and still sets the flag. mdelline
// removes the rest of the line with its whole run of line ends: "ABC\r\nD" from position 1 becomes
// "AD". At the end there is no line to delete, so it returns -1 and the flag stays 0.
TEST_F(MemFileTest, DeletingBytesAndLines) {
  struct Case {
    const char* what;
    std::string content;
    int32_t at;
    int32_t count;  // -1: delete the line
    int result;
    std::string after;
  } cases[] = {
      {"bytes inside", "ABCDEF", 2, 2, 0, "ABEF"},
      {"bytes to the end", "ABCDEF", 2, 4, 0, "AB"},
      {"bytes past the end", "ABCDEF", 2, 10, 0, "AB"},
      {"no bytes", "ABCDEF", 2, 0, 0, "ABCDEF"},
      {"line with blank lines after it", "A\r\n\r\nB", 0, -1, 0, "B"},
      {"last line without end", "A\r\nB", 3, -1, 0, "A\r\n"},
      {"rest of a line from inside it", "ABC\r\nD", 1, -1, 0, "AD"},
      {"line at the end", "A\r\n", 3, -1, -1, "A\r\n"},
  };
  for (const Case& c : cases) {
    Handle file = FromBytes(c.content, c.at);
    int result = c.count < 0 ? mdelline(file.get()) : mdelete(file.get(), c.count);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(Content(file.get()), c.after) << c.what;
    EXPECT_EQ(mtell(file.get()), c.at) << c.what;
    EXPECT_EQ(mmodified(file.get()), c.result == 0 ? 1u : 0u) << c.what;
  }
  Handle file = FromBytes("ABCDEF", 3);
  // Checked apart from the table, where a negative count stands for mdelline.
  EXPECT_EQ(mdelete(file.get(), -2), -1);  // would reach back before the position
  EXPECT_EQ(merrno, EINVAL);
  EXPECT_EQ(Content(file.get()), "ABCDEF");
}

// --- Appending a file --------------------------------------------------------------

TEST_F(MemFileTest, AppendAddsAFileAtTheEndWhateverThePosition) {
  std::string extra = dir.File("extra.txt");
  WriteFileBytes(extra, "Z\r\n");
  WriteFileBytes(dir.File("empty.txt"), "");
  Handle file = FromBytes("A\r\n", 1);
  EXPECT_EQ(mappend(file.get(), extra.c_str()), 0);
  EXPECT_EQ(mappend(file.get(), dir.File("empty.txt").c_str()), 0);
  EXPECT_EQ(Content(file.get()), "A\r\nZ\r\n");
  EXPECT_EQ(mtell(file.get()), 1);
  // Appending changes the content but not the flag, so an append alone gives mflush nothing to
  // write.
  EXPECT_EQ(mmodified(file.get()), 0u);

  std::string big(5000, 'b');
  WriteFileBytes(extra, big);
  EXPECT_EQ(mappend(file.get(), extra.c_str()), 0);
  EXPECT_EQ(Content(file.get()), "A\r\nZ\r\n" + big);
  // 6 + 5000 bytes pass the first block of 4096, so this append also has to grow the file.
  EXPECT_EQ(file->capacity, 8192);
}

TEST_F(MemFileTest, FailedAppendLeavesTheContent) {
  std::string extra = dir.File("extra.txt");
  WriteFileBytes(extra, std::string(5000, 'b'));
  struct Case {
    const char* what;
    std::string path;
    int failAt;
    bool failRead;
    int error;
  } cases[] = {
      {"missing", dir.File("none.txt"), 0, false, ENOENT},
      {"no memory to grow", extra, 1, false, ENOMEM},
      {"read fails", extra, 0, true, EIO},
  };
  for (const Case& c : cases) {
    // Clears the failing read of an earlier row before this row sets its own.
    PlatSysReset();
    if (c.failRead) PlatSys().read = [](int, void*, size_t) -> ssize_t { errno = EIO; return -1; };
    Handle file = FromBytes("A\r\n", 3);
    mfailalloc = c.failAt;
    EXPECT_EQ(mappend(file.get(), c.path.c_str()), -1) << c.what;
    mfailalloc = 0;
    EXPECT_EQ(merrno, c.error) << c.what;
    // The read fails after room for the 5000 bytes may have been made, so the length must not move
    // until the bytes have arrived.
    EXPECT_EQ(mlength(file.get()), 3) << c.what;
    EXPECT_EQ(Content(file.get()), "A\r\n") << c.what;
  }
}

// --- The modified flag and merrno ------------------------------------------------

TEST_F(MemFileTest, ModifiedFlagFollowsEachOperation) {
  std::string path = dir.File("list.txt");
  std::string extra = dir.File("extra.txt");
  WriteFileBytes(path, "A\r\nB\r\n");
  WriteFileBytes(extra, "C\r\n");
  Handle file(mopen(path.c_str()));
  ASSERT_NE(file, nullptr);
  MemFile* f = file.get();
  char line[128];
  char bytes[4];
  struct Step {
    const char* what;
    // Takes the line buffer, the byte buffer and the extra path as arguments, since a function
    // pointer cannot capture them.
    void (*op)(MemFile*, char*, char*, const char*);
    uint32_t modified;
  } steps[] = {
      {"mgets", [](MemFile* f, char* l, char*, const char*) { mgets(l, 128, f); }, 0},
      {"mread", [](MemFile* f, char*, char* b, const char*) { mread(b, 1, 2, f); }, 0},
      {"mseek", [](MemFile* f, char*, char*, const char*) { mseek(f, 0, 0); }, 0},
      {"mappend", [](MemFile* f, char*, char*, const char* x) { mappend(f, x); }, 0},
      {"accessors", [](MemFile* f, char*, char*, const char*) { (void)mtell(f); (void)mlength(f); (void)mpath(f); }, 0},
      {"msetpath", [](MemFile* f, char*, char*, const char*) { msetpath(f, mpath(f)); }, 1},
      {"mclearmodified", [](MemFile* f, char*, char*, const char*) { mclearmodified(f); }, 0},
      {"minsert", [](MemFile* f, char*, char*, const char*) { minsert("X", f); }, 1},
      {"mflush", [](MemFile* f, char*, char*, const char*) { mflush(f, 0); }, 0},
      {"mputs", [](MemFile* f, char*, char*, const char*) { mputs("Y", f); }, 1},
      {"mclearmodified", [](MemFile* f, char*, char*, const char*) { mclearmodified(f); }, 0},
      {"mwrite", [](MemFile* f, char*, char*, const char*) { mwrite("Z", 1, 1, f); }, 1},
      {"mclearmodified", [](MemFile* f, char*, char*, const char*) { mclearmodified(f); }, 0},
      {"mdelete", [](MemFile* f, char*, char*, const char*) { mdelete(f, 1); }, 1},
      {"mclearmodified", [](MemFile* f, char*, char*, const char*) { mclearmodified(f); }, 0},
      {"mdelline", [](MemFile* f, char*, char*, const char*) { mseek(f, 0, 0); mdelline(f); }, 1},
  };
  for (const Step& s : steps) {
    s.op(f, line, bytes, extra.c_str());
    EXPECT_EQ(mmodified(f), s.modified) << s.what;
  }
}

TEST_F(MemFileTest, ErrnoIsClearedByOperationsAndKeptByAccessors) {
  Handle file = FromBytes("A\r\n");
  MemFile* f = file.get();
  // 99 lies past the 3 bytes of content, so this fails and leaves an EINVAL for the calls below to
  // keep.
  mseek(f, 99, 0);
  ASSERT_EQ(mgeterrno(), EINVAL);
  mtell(f);
  mlength(f);
  mmodified(f);
  mpath(f);
  msetpath(f, "x");
  mclearmodified(f);
  // Without a file these two return -1 but leave merrno alone, so the return value is the only
  // sign of that failure.
  EXPECT_EQ(mclose(nullptr, 0, 0), -1);
  EXPECT_EQ(mflush(nullptr, 0), -1);
  EXPECT_EQ(mgeterrno(), EINVAL);
  char line[8];
  mgets(line, sizeof line, f);
  EXPECT_EQ(mgeterrno(), 0);
}

TEST_F(MemFileTest, SetPathKeepsAtMost259Characters) {
  Handle file = FromBytes("");
  // Unlike mcreate, which refuses a path of 260 characters, msetpath keeps the first 259 and
  // reports nothing.
  std::string path(300, 'q');
  msetpath(file.get(), path.c_str());
  EXPECT_EQ(std::string(mpath(file.get())), path.substr(0, 259));
  EXPECT_EQ(mmodified(file.get()), 1u);
  msetpath(nullptr, "x");  // no file: nothing happens
  mclearmodified(nullptr);
}

// --- Writing back -------------------------------------------------------------------

TEST_F(MemFileTest, WriteBackReplacesOrAppends) {
  std::string path = dir.File("list.txt");
  WriteFileBytes(path, "Z\r\n");
  Handle file(mopen(path.c_str()));
  mseek(file.get(), 0, 2);
  minsert("A", file.get());
  EXPECT_EQ(mflush(file.get(), 0), 0);
  EXPECT_EQ(ReadFileBytes(path), "Z\r\nA\r\n");
  EXPECT_EQ(mmodified(file.get()), 0u);

  Handle added = FromBytes("A\r\n");
  // Needed twice over: it gives the file a path and sets the modified flag, without which mflush
  // would write nothing.
  msetpath(added.get(), path.c_str());
  EXPECT_EQ(mflush(added.get(), 1), 0);
  EXPECT_EQ(ReadFileBytes(path), "Z\r\nA\r\nA\r\n");
  EXPECT_EQ(mmodified(added.get()), 0u);

  std::string fresh = dir.File("fresh.txt");
  Handle appendNew = FromBytes("B\r\n");
  msetpath(appendNew.get(), fresh.c_str());
  EXPECT_EQ(mflush(appendNew.get(), 1), 0);
  EXPECT_EQ(ReadFileBytes(fresh), "B\r\n");
}

TEST_F(MemFileTest, WriteBackOnlyWhenThereIsSomethingToWrite) {
  std::string path = dir.File("list.txt");
  WriteFileBytes(path, "A\r\n");
  Handle file(mopen(path.c_str()));
  WriteFileBytes(path, "changed elsewhere\r\n");
  EXPECT_EQ(mflush(file.get(), 0), 0);  // unmodified: the disk is not touched
  EXPECT_EQ(ReadFileBytes(path), "changed elsewhere\r\n");

  Handle unbound(mcreate(nullptr));
  minsert("A", unbound.get());
  // No path to write to: the call fails and the flag stays at 1, so the content can still be
  // written once a path is set.
  EXPECT_EQ(mflush(unbound.get(), 0), -1);
  EXPECT_EQ(mmodified(unbound.get()), 1u);
}

TEST_F(MemFileTest, CloseWritesAnEmptyCreatedFileUnlessDiscarded) {
  std::string kept = dir.File("kept.txt");
  std::string dropped = dir.File("dropped.txt");
  EXPECT_EQ(mclose(mcreate(kept.c_str()), 0, 0), 0);
  EXPECT_TRUE(FileExists(kept));
  EXPECT_EQ(ReadFileBytes(kept), "");
  // A plain pointer, because mclose releases the file and a Handle would release it a second time.
  MemFile* file = mcreate(dropped.c_str());
  minsert("A", file);
  EXPECT_EQ(mclose(file, 0, 1), 0);
  EXPECT_FALSE(FileExists(dropped));
}

// A write-back that fails leaves the old file whole and keeps modified at 1,
// and the next write-back, once the fault is gone, writes the content.
TEST_F(MemFileTest, FailedWriteBackKeepsTheOldFileAndTriesAgain) {
  struct Case {
    const char* what;
    int append;
    void (*inject)(PlatSyscalls&);
    int error;
  } cases[] = {
      {"open", 0,
       [](PlatSyscalls& s) { s.open = [](const char*, int, mode_t) -> int { errno = EACCES; return -1; }; },
       EACCES},
      {"write", 0,
       [](PlatSyscalls& s) { s.write = [](int, const void*, size_t) -> ssize_t { errno = ENOSPC; return -1; }; },
       ENOSPC},
      {"half a write, then a full disk", 0,
       [](PlatSyscalls& s) {
         // Counts calls across the inner lambda, which can reach a static without capturing it. It
         // is set back to 0 on injection so that the first write puts half of the bytes on disk
         // and the next one fails.
         static int calls;
         calls = 0;
         s.write = [](int fd, const void* b, size_t n) -> ssize_t {
           if (calls++ == 0) return ::write(fd, b, n / 2);
           errno = ENOSPC;
           return -1;
         };
       },
       ENOSPC},
      {"fsync", 0, [](PlatSyscalls& s) { s.fsync = [](int) -> int { errno = EIO; return -1; }; }, EIO},
      {"rename", 0,
       [](PlatSyscalls& s) { s.rename = [](const char*, const char*) -> int { errno = EXDEV; return -1; }; },
       EXDEV},
      {"append open", 1,
       [](PlatSyscalls& s) { s.open = [](const char*, int, mode_t) -> int { errno = EROFS; return -1; }; },
       EROFS},
      {"append write", 1,
       [](PlatSyscalls& s) { s.write = [](int, const void*, size_t) -> ssize_t { errno = ENOSPC; return -1; }; },
       ENOSPC},
      {"append close", 1,
       [](PlatSyscalls& s) {
         s.close = [](int fd) -> int {
           ::close(fd);
           errno = EIO;
           return -1;
         };
       },
       EIO},
  };
  std::string path = dir.File("block_numbers.txt");
  for (const Case& c : cases) {
    PlatSysReset();
    WriteFileBytes(path, "4165551234\r\n");
    Handle file(mopen(path.c_str()));
    ASSERT_NE(file, nullptr);
    mseek(file.get(), 0, 2);
    minsert("9055550000", file.get());
    std::string wanted = c.append ? "4165551234\r\n4165551234\r\n9055550000\r\n" : "4165551234\r\n9055550000\r\n";
    // Injected only after mopen, which uses the same open and close calls and would fail in place
    // of mflush.
    c.inject(PlatSys());
    EXPECT_EQ(mflush(file.get(), c.append), -1) << c.what;
    EXPECT_EQ(merrno, c.error) << c.what;
    EXPECT_EQ(mmodified(file.get()), 1u) << c.what;
    PlatSysReset();
    // Appending writes straight into the existing file, so a failed append may have left bytes
    // there, as when only the close fails; just the replacing mode promises the old content.
    if (!c.append) {
      EXPECT_EQ(ReadFileBytes(path), "4165551234\r\n") << c.what;  // the old file, whole
    }
    // Removes whatever a failed append left, so the retry starts from one known line. For append
    // the result is that line followed by the two lines in memory.
    WriteFileBytes(path, "4165551234\r\n");
    EXPECT_EQ(mflush(file.get(), c.append), 0) << c.what;
    EXPECT_EQ(ReadFileBytes(path), wanted) << c.what;
    EXPECT_EQ(mmodified(file.get()), 0u) << c.what;
  }
}

TEST_F(MemFileTest, FailedCloseStillReleasesTheFile) {
  std::string path = dir.File("list.txt");
  WriteFileBytes(path, "A\r\n");
  MemFile* file = mopen(path.c_str());
  minsert("B", file);
  PlatSys().rename = [](const char*, const char*) -> int { errno = EXDEV; return -1; };
  // The file is gone after this call even though it returns -1: the pointer must not be used
  // again, and the added line is lost. A caller that wants to try again has to use mflush before
  // closing.
  EXPECT_EQ(mclose(file, 0, 0), -1);  // the sanitizer build reports a leak here if not
  EXPECT_EQ(merrno, EXDEV);
  PlatSysReset();
  EXPECT_EQ(ReadFileBytes(path), "A\r\n");
}

// The pattern the lists use: remember where a line starts, read it, seek back
// and insert in front of it.
TEST_F(MemFileTest, InsertInFrontOfALineFoundByScanning) {
  Handle file = FromBytes("100\r\n300\r\n");
  char line[128];
  int32_t start = 0;
  mseek(file.get(), 0, 0);
  // The comma stores the position before mgets moves it on: 0 for "100", then 5 for "300". If no
  // line matched, start would end up at the end of the content and the insert would append there.
  while ((start = mtell(file.get())), mgets(line, sizeof line, file.get()) == 0) {
    if (std::strcmp(line, "300") == 0) break;
  }
  ASSERT_EQ(mseek(file.get(), start, 0), 0);
  ASSERT_EQ(minsert("200", file.get()), 0);
  EXPECT_EQ(Content(file.get()), "100\r\n200\r\n300\r\n");
  // The insert leaves the position behind the new line, at 5 + 5 = 10, so reading goes on with the
  // line that was found and does not return the inserted one.
  ASSERT_EQ(mgets(line, sizeof line, file.get()), 0);
  EXPECT_STREQ(line, "300");
}

}  // namespace
