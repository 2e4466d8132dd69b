#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <string>
#include <vector>

#include "base/whole_file.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/syscalls.h"
#include "support/other_user.h"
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

// How the temporary file of each replacement was opened.
struct TempOpen {
  std::string path;
  int flags;
  mode_t mode;
};
std::vector<TempOpen> gTempOpens;
int gCollisions;  // opens of a temporary file to fail with EEXIST first

int RecordTempOpen(const char* path, int flags, mode_t mode) {
  if (flags & O_CREAT) {
    gTempOpens.push_back({path, flags, mode});
    if (gCollisions > 0) {
      gCollisions--;
      errno = EEXIST;
      return -1;
    }
  }
  return ::open(path, flags, mode);
}

bool IsTempNameOf(const std::string& temp, const std::string& path) {
  if (temp.size() != path.size() + 10 || temp.compare(0, path.size() + 4, path + ".tmp") != 0) {
    return false;
  }
  for (size_t i = path.size() + 4; i < temp.size(); i++) {
    if (!std::isalnum(static_cast<unsigned char>(temp[i]))) return false;
  }
  return true;
}

// The temporary file is made new, for its owner only, under a name nobody
// can know beforehand: no link or file planted under a name of it is ever
// opened, and a name that happens to be taken is given up for another.
TEST_F(AtomicWrite, TheTemporaryFileIsNewPrivateAndUnguessable) {
  std::string path = dir.File("vexor.ini");
  gTempOpens.clear();
  gCollisions = 2;
  PlatSys().open = RecordTempOpen;
  for (int i = 0; i < 20; i++) {
    ASSERT_EQ(PlatFileWriteAtomic(path.c_str(), "x\r\n", 3), 1);
  }
  PlatSysReset();
  ASSERT_EQ(gTempOpens.size(), 22u);
  std::set<std::string> names;
  for (const TempOpen& open : gTempOpens) {
    EXPECT_TRUE(IsTempNameOf(open.path, path)) << open.path;
    EXPECT_EQ(open.flags & (O_CREAT | O_EXCL | O_NOFOLLOW), O_CREAT | O_EXCL | O_NOFOLLOW);
    EXPECT_EQ(open.mode, 0600u);
    names.insert(open.path);
  }
  EXPECT_GE(names.size(), 21u);  // six random letters: no repeats in practice
  EXPECT_EQ(CountEntries(dir.path()), 1);

  // The names an earlier version used (the process id) lead nowhere now.
  std::string precious = dir.File("precious");
  WriteFileBytes(precious, "the user's own\r\n");
  for (long pid = getpid(); pid < getpid() + 3; pid++) {
    symlink(precious.c_str(), (path + ".tmp" + std::to_string(pid)).c_str());
  }
  ASSERT_EQ(PlatFileWriteAtomic(path.c_str(), "[common]\r\n", 10), 1);
  EXPECT_EQ(ReadFileBytes(precious), "the user's own\r\n");
  EXPECT_EQ(ReadFileBytes(path), "[common]\r\n");
}

// A new file is its owner's alone; a replaced one keeps what its owner gave it.
TEST_F(AtomicWrite, PermissionsOfNewAndReplacedFiles) {
  mode_t oldMask = umask(0);  // only what the program asks for counts
  std::string fresh = dir.File("friend_numbers.txt");
  ASSERT_EQ(PlatFileWriteAtomic(fresh.c_str(), "a\r\n", 3), 1);
  std::string kept = dir.File("block_numbers.txt");
  WriteFileBytes(kept, "old\r\n");
  ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
  ASSERT_EQ(PlatFileWriteAtomic(kept.c_str(), "new\r\n", 5), 1);
  umask(oldMask);
  struct stat st;
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFileBytes(kept), "new\r\n");
}

TEST(PlatformFile, NewFilesAndFoldersAreForTheirOwnerOnly) {
  TempDir dir;
  mode_t oldMask = umask(0);
  PlatFile* log = PlatFileOpen(dir.File("vexor_log.txt").c_str(), PLAT_OPEN_APPEND);
  PlatFile* written = PlatFileOpen(dir.File("written.txt").c_str(), PLAT_OPEN_WRITE);
  PlatFolderResult made = PlatCreateFolder(dir.File("Vexor").c_str());
  umask(oldMask);
  ASSERT_NE(log, nullptr);
  ASSERT_NE(written, nullptr);
  PlatFileClose(log);
  PlatFileClose(written);
  ASSERT_EQ(made, PLAT_FOLDER_CREATED);
  struct stat st;
  for (const char* name : {"vexor_log.txt", "written.txt"}) {
    ASSERT_EQ(stat(dir.File(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
  }
  ASSERT_EQ(stat(dir.File("Vexor").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Which folders count as private, for the data folder (others may look) and
// for the run-time folder (nobody else may even look).
TEST(PlatformFolder, OnlyFoldersNobodyElseCanChangeArePrivate) {
  TempDir dir;
  struct Case {
    const char* what;
    mode_t parentMode;
    mode_t mode;
    bool link;  // the folder is a link (of ours) to a folder of that mode
    int othersMayRead;
    int oursAlone;
  } cases[] = {
      {"0700", 0700, 0700, false, 1, 1},
      {"0755", 0700, 0755, false, 1, 0},
      {"0750", 0700, 0750, false, 1, 0},
      {"0705", 0700, 0705, false, 1, 0},
      {"group may write", 0700, 0770, false, 0, 0},
      {"others may write", 0700, 0703, false, 0, 0},
      {"open to all, sticky", 0700, 01777, false, 0, 0},
      {"our link to a private folder", 0700, 0700, true, 1, 0},
      {"our link to a folder others may write", 0700, 0777, true, 0, 0},
      {"in a folder open to all", 0777, 0700, false, 0, 0},
      {"in a folder open to all, sticky", 01777, 0700, false, 1, 1},
  };
  mode_t oldMask = umask(0);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string parent = dir.File("p" + std::to_string(n++));
    ASSERT_EQ(mkdir(parent.c_str(), c.parentMode), 0);
    std::string folder = parent + "/Vexor";
    if (c.link) {
      std::string target = dir.File("target" + std::to_string(n));
      ASSERT_EQ(mkdir(target.c_str(), c.mode), 0);
      ASSERT_EQ(symlink(target.c_str(), folder.c_str()), 0);
    } else {
      ASSERT_EQ(mkdir(folder.c_str(), c.mode), 0);
    }
    errno = 0;
    EXPECT_EQ(PlatFolderIsPrivate(folder.c_str(), PLAT_FOLDER_OTHERS_MAY_READ), c.othersMayRead);
    if (!c.othersMayRead) {
      EXPECT_EQ(PlatLastError(), unsigned(EACCES));
    }
    EXPECT_EQ(PlatFolderIsPrivate(folder.c_str(), PLAT_FOLDER_OURS_ALONE), c.oursAlone);
    if (!c.oursAlone) {
      EXPECT_EQ(PlatLastError(), unsigned(EACCES));
    }
  }
  umask(oldMask);
  WriteFileBytes(dir.File("file"), "x");
  EXPECT_EQ(PlatFolderIsPrivate(dir.File("file").c_str(), PLAT_FOLDER_OTHERS_MAY_READ), 0);
  EXPECT_EQ(PlatLastError(), unsigned(EACCES));
  EXPECT_EQ(PlatFolderIsPrivate(dir.File("missing").c_str(), PLAT_FOLDER_OTHERS_MAY_READ), 0);
  EXPECT_EQ(PlatLastError(), unsigned(ENOENT));
}

// Ownership goes by uid alone: root, too, refuses another user's folder, and
// another user's link, even to a folder of ours.
TEST(PlatformFolder, AnotherUsersFolderOrLinkIsNeverPrivate) {
  OtherUser intruder;
  if (!intruder.Available()) GTEST_SKIP() << intruder.Why();
  TempDir dir;
  std::string theirs = dir.File("theirs");
  ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
  ASSERT_EQ(chown(theirs.c_str(), intruder.Uid(), intruder.Gid()), 0);
  std::string ours = dir.File("ours");
  ASSERT_EQ(mkdir(ours.c_str(), 0700), 0);
  std::string link = dir.File("link");
  ASSERT_EQ(symlink(ours.c_str(), link.c_str()), 0);
  ASSERT_EQ(lchown(link.c_str(), intruder.Uid(), intruder.Gid()), 0);
  for (PlatFolderAccess access : {PLAT_FOLDER_OTHERS_MAY_READ, PLAT_FOLDER_OURS_ALONE}) {
    EXPECT_EQ(PlatFolderIsPrivate(theirs.c_str(), access), 0);
    EXPECT_EQ(PlatLastError(), unsigned(EACCES));
    EXPECT_EQ(PlatFolderIsPrivate(link.c_str(), access), 0);
    EXPECT_EQ(PlatLastError(), unsigned(EACCES));
    EXPECT_EQ(PlatFolderIsPrivate(ours.c_str(), access), 1);
  }
}

// Only what a killed replacement of that very file left goes: the file's
// name, ".tmp", then six letters or digits (or an old process id), a
// regular file of ours, beside the file or beside what its link names.
TEST(PlatformFile, StaleTemporariesOfAFileAreRemovedAndNothingElse) {
  TempDir dir;
  std::string data = dir.File("Vexor");
  std::string shared = dir.File("shared");
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  WriteFileBytes(data + "/vexor.ini", "[common]\r\n");
  WriteFileBytes(shared + "/numbers.txt", "6135550123\r\n");
  ASSERT_EQ(symlink("../shared/numbers.txt", (data + "/block_numbers.txt").c_str()), 0);
  const std::vector<std::string> stale = {
      data + "/vexor.ini.tmpAb3dE9",        data + "/vexor.ini.tmp000000",
      data + "/vexor.ini.tmp12345",         data + "/vexor.ini.tmp4194304",
      shared + "/numbers.txt.tmpQwErTy",    data + "/vexor.ini.tmp1",
      data + "/block_numbers.txt.tmp7a7a7a",
  };
  const std::vector<std::string> kept = {
      data + "/vexor.ini.tmp",              data + "/vexor.ini.tmpAb3dE",
      data + "/vexor.ini.tmpAb3dE9x",       data + "/vexor.ini.tmp-b3dE9",
      data + "/vexor.ini.tmp.Ab3dE9",       data + "/vexor.ini.tmp12345678901",
      data + "/vexor.ini.bak",              data + "/vexor.ini.TMPAb3dE9",
      data + "/xvexor.ini.tmpAb3dE9",       data + "/vexor.in.tmpAb3dE9",
      data + "/block_names.txt.tmpAb3dE9",  shared + "/other.txt.tmpQwErTy",
      data + "/call_log.txt.tmp1234",
  };
  for (const std::string& path : stale) WriteFileBytes(path, "stale");
  for (const std::string& path : kept) WriteFileBytes(path, "keep");
  // Under a name of ours, a folder and a link are not what a write leaves.
  ASSERT_EQ(mkdir((data + "/vexor.ini.tmpFolder").c_str(), 0700), 0);
  ASSERT_EQ(symlink("../shared/numbers.txt", (data + "/vexor.ini.tmpLinkXY").c_str()), 0);

  EXPECT_EQ(PlatFileRemoveStaleTemps((data + "/vexor.ini").c_str()), 5);
  EXPECT_EQ(PlatFileRemoveStaleTemps((data + "/block_numbers.txt").c_str()), 2);
  EXPECT_EQ(PlatFileRemoveStaleTemps((data + "/friend_numbers.txt").c_str()), 0);  // missing
  for (const std::string& path : stale) EXPECT_FALSE(FileExists(path)) << path;
  for (const std::string& path : kept) EXPECT_EQ(ReadFileBytes(path), "keep") << path;
  EXPECT_TRUE(FileExists(data + "/vexor.ini.tmpFolder"));
  struct stat st;
  EXPECT_EQ(lstat((data + "/vexor.ini.tmpLinkXY").c_str(), &st), 0);
  EXPECT_EQ(ReadFileBytes(data + "/vexor.ini"), "[common]\r\n");
  EXPECT_EQ(ReadFileBytes(shared + "/numbers.txt"), "6135550123\r\n");
}

// Another user's file under a name of ours is theirs, not a leftover.
TEST(PlatformFile, AnotherUsersFileUnderATemporaryNameStays) {
  OtherUser intruder;
  if (!intruder.Available()) GTEST_SKIP() << intruder.Why();
  TempDir dir;
  std::string path = dir.File("vexor.ini");
  WriteFileBytes(path + ".tmpAb3dE9", "theirs");
  ASSERT_EQ(chown((path + ".tmpAb3dE9").c_str(), intruder.Uid(), intruder.Gid()), 0);
  WriteFileBytes(path + ".tmpZz9yY8", "ours");
  EXPECT_EQ(PlatFileRemoveStaleTemps(path.c_str()), 1);
  EXPECT_EQ(ReadFileBytes(path + ".tmpAb3dE9"), "theirs");
  EXPECT_FALSE(FileExists(path + ".tmpZz9yY8"));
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

// A link is pointed elsewhere; anything else under that name is left alone.
TEST(PlatformFile, ALinkIsReplacedButNothingElseIs) {
  TempDir dir;
  std::string link = dir.File("modem");
  ASSERT_EQ(PlatLinkReplace(link.c_str(), "/dev/pts/first"), 1);
  ASSERT_EQ(PlatLinkReplace(link.c_str(), "/dev/pts/second"), 1);
  char target[64] = {};
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/dev/pts/second");

  struct Case {
    const char* what;
    void (*make)(const std::string& path);
  } refused[] = {
      {"a file", [](const std::string& path) { WriteFileBytes(path, "mine"); }},
      {"a folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    std::string path = dir.File(c.what);
    c.make(path);
    struct stat before;
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    EXPECT_EQ(PlatLinkReplace(path.c_str(), "/dev/pts/third"), 0);
    EXPECT_EQ(PlatLastError(), static_cast<unsigned>(EEXIST));
    struct stat after;
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
}

// Read whole: every byte as it is on disk, however many reads it takes; a
// file that cannot be read is told apart from an empty one.
TEST(PlatformFile, AWholeFileIsReadByteForByte) {
  TempDir dir;
  std::string big;
  for (int i = 0; big.size() < 200000; i++) big += "line " + std::to_string(i) + "\r\n";
  big += std::string("\0\xff no end", 10);
  std::string path = dir.File("calls.txt");
  WriteFileBytes(path, big);
  std::string bytes = "left over";
  EXPECT_TRUE(ReadWholeFile(path.c_str(), &bytes));
  EXPECT_EQ(bytes, big);

  WriteFileBytes(path, "");
  EXPECT_TRUE(ReadWholeFile(path.c_str(), &bytes));
  EXPECT_EQ(bytes, "");

  EXPECT_FALSE(ReadWholeFile(dir.File("missing").c_str(), &bytes));
  EXPECT_EQ(PlatLastError(), static_cast<unsigned>(ENOENT));
  EXPECT_FALSE(ReadWholeFile(dir.path().c_str(), &bytes));
  EXPECT_EQ(PlatLastError(), static_cast<unsigned>(EISDIR));
}

}  // namespace
