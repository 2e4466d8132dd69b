#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/syscalls.h"
#include "support/temp_dir.h"

namespace {

int CountEntries(const std::string& folder) {
  int count = 0;
  DIR* dir = opendir(folder.c_str());
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) count++;
  }
  closedir(dir);
  return count;
}

class AtomicWrite : public ::testing::Test {
 protected:
  void TearDown() override { PlatSysReset(); }
  TempDir dir;
};

TEST_F(AtomicWrite, ReplacesTheFileWhole) {
  std::string path = dir.File("list.txt");
  WriteFileBytes(path, "old content\r\n");
  ASSERT_EQ(PlatFileWriteAtomic(path.c_str(), "new\r\n", 5), 1);
  EXPECT_EQ(ReadFileBytes(path), "new\r\n");
  EXPECT_EQ(CountEntries(dir.path()), 1);
  ASSERT_EQ(PlatFileWriteAtomic(path.c_str(), "", 0), 1);
  EXPECT_EQ(ReadFileBytes(path), "");
}

// A list kept elsewhere and linked into the data folder stays linked, and the
// file it names gets the content.
TEST_F(AtomicWrite, ALinkIsWrittenThroughAndStays) {
  std::string shared = dir.File("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  std::string target = shared + "/block_numbers.txt";
  WriteFileBytes(target, "old\r\n");
  std::string link = dir.File("block_numbers.txt");
  ASSERT_EQ(symlink("shared/block_numbers.txt", link.c_str()), 0);

  ASSERT_EQ(PlatFileWriteAtomic(link.c_str(), "new\r\n", 5), 1);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(target), "new\r\n");
  EXPECT_EQ(CountEntries(shared), 1);  // no temporary file left beside it
  EXPECT_EQ(CountEntries(dir.path()), 2);

  // A link that names nothing is replaced by the file.
  std::string dangling = dir.File("friend_numbers.txt");
  ASSERT_EQ(symlink("shared/missing/friend_numbers.txt", dangling.c_str()), 0);
  ASSERT_EQ(PlatFileWriteAtomic(dangling.c_str(), "x\r\n", 3), 1);
  ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFileBytes(dangling), "x\r\n");
}

// Each failing step leaves the old file exactly as it was and no temporary
// file behind, with the step's errno reported.
TEST_F(AtomicWrite, AFailingStepLeavesTheOldFile) {
  struct Case {
    const char* step;
    void (*inject)(PlatSyscalls&);
    unsigned error;
  } cases[] = {
      {"open", [](PlatSyscalls& s) {
         s.open = [](const char* path, int flags, mode_t mode) -> int {
           if (flags & O_CREAT) { errno = EACCES; return -1; }
           return ::open(path, flags, mode);
         };
       }, EACCES},
      // Write-protected by its owner: the old file may not be written, so it
      // may not be replaced either.
      {"old file write-protected", [](PlatSyscalls& s) {
         s.open = [](const char* path, int flags, mode_t mode) -> int {
           if ((flags & O_ACCMODE) == O_WRONLY && !(flags & O_CREAT)) { errno = EACCES; return -1; }
           return ::open(path, flags, mode);
         };
       }, EACCES},
      {"write", [](PlatSyscalls& s) {
         s.write = [](int, const void*, size_t) -> ssize_t { errno = ENOSPC; return -1; };
       }, ENOSPC},
      {"short write then full disk", [](PlatSyscalls& s) {
         static int calls;
         calls = 0;
         s.write = [](int fd, const void* b, size_t n) -> ssize_t {
           if (calls++ == 0) return ::write(fd, b, n / 2);
           errno = ENOSPC;
           return -1;
         };
       }, ENOSPC},
      {"fsync", [](PlatSyscalls& s) {
         s.fsync = [](int) -> int { errno = EIO; return -1; };
       }, EIO},
      {"rename", [](PlatSyscalls& s) {
         s.rename = [](const char*, const char*) -> int { errno = EXDEV; return -1; };
       }, EXDEV},
  };
  std::string path = dir.File("vexor.ini");
  for (const Case& c : cases) {
    WriteFileBytes(path, "[common]\r\ncom=1\r\n");
    PlatSysReset();
    c.inject(PlatSys());
    EXPECT_EQ(PlatFileWriteAtomic(path.c_str(), "[common]\r\ncom=2\r\n", 17), 0) << c.step;
    EXPECT_EQ(PlatLastError(), c.error) << c.step;
    PlatSysReset();
    EXPECT_EQ(ReadFileBytes(path), "[common]\r\ncom=1\r\n") << c.step;
    EXPECT_EQ(CountEntries(dir.path()), 1) << c.step;
  }
}

TEST(PlatformFolder, CreationOutcomesAreToldApart) {
  TempDir dir;
  std::string folder = dir.File("Vexor");
  EXPECT_EQ(PlatCreateFolder(folder.c_str()), PLAT_FOLDER_CREATED);
  EXPECT_EQ(PlatCreateFolder(folder.c_str()), PLAT_FOLDER_EXISTS);
  EXPECT_EQ(PlatCreateFolder(dir.File("no/such/Vexor").c_str()), PLAT_FOLDER_NO_PATH);
  EXPECT_EQ(PlatLastError(), static_cast<unsigned>(ENOENT));
}

TEST(PlatformFile, AppendsLandAtTheEndAndSizesAreMeasured) {
  TempDir dir;
  std::string path = dir.File("log.txt");
  EXPECT_EQ(PlatFileSize(path.c_str()), -1);
  for (const char* line : {"one\r\n", "two\r\n"}) {
    PlatFile* file = PlatFileOpen(path.c_str(), PLAT_OPEN_APPEND);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(PlatFileWrite(file, line, 5), 1);
    EXPECT_EQ(PlatFileClose(file), 1);
  }
  EXPECT_EQ(ReadFileBytes(path), "one\r\ntwo\r\n");
  EXPECT_EQ(PlatFileSize(path.c_str()), 10);
  EXPECT_EQ(PlatFileSize(dir.path().c_str()), -1);  // a folder is not a file
  EXPECT_EQ(PlatFileOpen(dir.File("missing").c_str(), PLAT_OPEN_READ), nullptr);
  EXPECT_EQ(PlatLastError(), static_cast<unsigned>(ENOENT));
}

}  // namespace
