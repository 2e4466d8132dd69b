// The run-time folder (the lock's and the feed socket's): which folder is
// picked, what is made, what is refused, and what a second user who got to
// the fallback places first can and cannot do to the single-instance lock.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/instance_lock.h"
#include "platform/user_folders.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

namespace {

const char* const kVariables[] = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME", "TMPDIR"};

// Every case starts with none of the four variables but HOME, which points
// into the case's folder, and gets the process's own back afterwards.
class RunFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      unsetenv(name);
    }
    home_ = dir_.File("home");
    ASSERT_EQ(mkdir(home_.c_str(), 0700), 0);
    setenv("HOME", home_.c_str(), 1);
    setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    InstanceLockRelease();
    for (const char* name : kVariables) {
      auto it = saved_.find(name);
      if (it == saved_.end()) {
        unsetenv(name);
      } else {
        setenv(name, it->second.c_str(), 1);
      }
    }
  }
  static std::string Picked() {
    char path[4096];
    if (!PlatRunFolderPath(path, sizeof path)) return "(too long)";
    return path;
  }
  std::string TempFallback() const { return dir_.File("vexor-" + std::to_string(geteuid())); }
  static mode_t ModeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
  }

  TempDir dir_;
  std::string home_;
  std::map<std::string, std::string> saved_;
};

TEST_F(RunFolder, PicksTheSessionFolderElseTheCacheElseTheTempFolder) {
  WriteFileBytes(dir_.File("plain"), "a file, not a home");
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;  // "" unsets
    std::string expected;
  } cases[] = {
      {"session folder", {{"XDG_RUNTIME_DIR", dir_.File("run")}}, dir_.File("run")},
      {"session folder not absolute", {{"XDG_RUNTIME_DIR", "run"}}, home_ + "/.cache/vexor"},
      {"cache folder named", {{"XDG_CACHE_HOME", dir_.File("cache")}}, dir_.File("cache/vexor")},
      {"cache folder not absolute", {{"XDG_CACHE_HOME", "cache"}}, home_ + "/.cache/vexor"},
      {"home without .cache yet", {}, home_ + "/.cache/vexor"},
      {"home missing", {{"HOME", dir_.File("gone/home")}}, TempFallback()},
      {"home is a file", {{"HOME", dir_.File("plain")}}, TempFallback()},
      {"named cache folder cannot be made", {{"XDG_CACHE_HOME", dir_.File("gone/cache")}},
       TempFallback()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_CACHE_HOME");
    setenv("HOME", home_.c_str(), 1);
    for (const auto& [name, value] : c.env) setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(Picked(), c.expected);
    char lock[4096];
    ASSERT_TRUE(InstanceLockPath(lock, sizeof lock));
    EXPECT_EQ(std::string(lock), c.expected + "/Trelk.lock");
  }
  // Picking makes nothing.
  EXPECT_FALSE(FileExists(home_ + "/.cache"));
  EXPECT_FALSE(FileExists(TempFallback()));
}

TEST_F(RunFolder, OurFolderIsMadePrivateAndTheClientMakesNothing) {
  std::string folder = home_ + "/.cache/vexor";
  EXPECT_EQ(PlatRunFolderCheck(), 0);
  EXPECT_EQ(PlatLastError(), unsigned(ENOENT));  // so: no program runs
  EXPECT_FALSE(FileExists(home_ + "/.cache"));

  ASSERT_EQ(PlatRunFolderPrepare(), 1);
  EXPECT_EQ(ModeOf(home_ + "/.cache"), S_IFDIR | 0700);
  EXPECT_EQ(ModeOf(folder), S_IFDIR | 0700);
  EXPECT_EQ(PlatRunFolderCheck(), 1);
  ASSERT_EQ(PlatRunFolderPrepare(), 1);  // found again, as it is

  // Without a usable home, the folder in the temp folder is made the same way.
  setenv("HOME", dir_.File("gone").c_str(), 1);
  ASSERT_EQ(PlatRunFolderPrepare(), 1);
  EXPECT_EQ(ModeOf(TempFallback()), S_IFDIR | 0700);
}

// What is there already is never repaired or replaced: it is refused, for
// the program and for a client alike, and stays as it was.
TEST_F(RunFolder, AFolderThatIsNotPrivateIsRefusedAndLeftAlone) {
  std::string cache = dir_.File("cache");
  std::string folder = cache + "/vexor";
  std::string elsewhere = dir_.File("elsewhere");
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  struct Case {
    const char* what;
    void (*make)(const std::string& cache, const std::string& folder,
                 const std::string& elsewhere);
  } cases[] = {
      {"open to others", [](const std::string& cache, const std::string& folder,
                            const std::string&) {
         mkdir(cache.c_str(), 0700);
         mkdir(folder.c_str(), 0700);
         chmod(folder.c_str(), 0755);
       }},
      {"open to its group", [](const std::string& cache, const std::string& folder,
                               const std::string&) {
         mkdir(cache.c_str(), 0700);
         mkdir(folder.c_str(), 0700);
         chmod(folder.c_str(), 0750);
       }},
      {"a link to a private folder", [](const std::string& cache, const std::string& folder,
                                        const std::string& elsewhere) {
         mkdir(cache.c_str(), 0700);
         mkdir(elsewhere.c_str(), 0700);
         symlink(elsewhere.c_str(), folder.c_str());
       }},
      {"a file", [](const std::string& cache, const std::string& folder, const std::string&) {
         mkdir(cache.c_str(), 0700);
         WriteFileBytes(folder, "not a folder");
       }},
      // Everybody may write where it is: anyone could swap it for their own.
      {"in a folder open to all", [](const std::string& cache, const std::string& folder,
                                     const std::string&) {
         mkdir(cache.c_str(), 0700);
         chmod(cache.c_str(), 0777);
         mkdir(folder.c_str(), 0700);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(cache);
    std::filesystem::remove_all(elsewhere);
    c.make(cache, folder, elsewhere);
    mode_t before = ModeOf(folder);
    EXPECT_EQ(PlatRunFolderPrepare(), 0);
    EXPECT_EQ(PlatLastError(), unsigned(EACCES));
    EXPECT_EQ(PlatRunFolderCheck(), 0);
    EXPECT_EQ(PlatLastError(), unsigned(EACCES));
    EXPECT_EQ(InstanceLockTake(), INSTANCE_LOCK_FAILED);
    EXPECT_EQ(PlatLastError(), unsigned(EACCES));
    EXPECT_EQ(ModeOf(folder), before);
    EXPECT_FALSE(FileExists(folder + "/Trelk.lock"));
    EXPECT_FALSE(FileExists(elsewhere + "/Trelk.lock"));
  }
  // The sticky bit keeps others from swapping what is not theirs: fine.
  std::filesystem::remove_all(cache);
  mkdir(cache.c_str(), 0700);
  chmod(cache.c_str(), 01777);
  EXPECT_EQ(InstanceLockTake(), INSTANCE_LOCK_TAKEN);
}

// A second user who gets to the shared temp folder first: planted lock
// files no longer matter once there is a home, and a folder of theirs where
// ours would go is refused, never used.
TEST_F(RunFolder, ASecondUserCannotHoldTheLockOrLendUsTheirFolder) {
  OtherUser intruder;
  if (!intruder.Available()) GTEST_SKIP() << intruder.Why();
  // The shared temp folder, as /tmp is; the case's folder lets them reach it.
  std::string shared = dir_.File("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0711), 0);
  setenv("TMPDIR", shared.c_str(), 1);
  std::string uid = std::to_string(geteuid());
  std::string oldLock = shared + "/Trelk-" + uid + ".lock";
  std::string ourFolder = shared + "/vexor-" + uid;
  ASSERT_EQ(intruder.Run([&] {
              // The lock file the program used to take here, open to all, and
              // a link beside it; and the folder the socket used to go in.
              int fd = open(oldLock.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
              if (fd < 0 || fchmod(fd, 0666) != 0) return 1;
              close(fd);
              if (symlink(oldLock.c_str(), (shared + "/Trelk.lock").c_str()) != 0) return 2;
              if (mkdir(ourFolder.c_str(), 0700) != 0) return 3;
              int lock = open((ourFolder + "/Trelk.lock").c_str(), O_RDWR | O_CREAT, 0666);
              if (lock < 0) return 4;
              close(lock);
              return 0;
            }),
            0);
  auto ownerAndMode = [](const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return std::string("missing");
    return std::to_string(st.st_uid) + " " + std::to_string(st.st_mode);
  };
  const std::string before[] = {ownerAndMode(oldLock), ownerAndMode(shared + "/Trelk.lock"),
                                ownerAndMode(ourFolder), ownerAndMode(ourFolder + "/Trelk.lock")};

  // With a home, none of it is in the way.
  ASSERT_EQ(InstanceLockTake(), INSTANCE_LOCK_TAKEN);
  EXPECT_EQ(ModeOf(home_ + "/.cache/vexor/Trelk.lock"), S_IFREG | 0600);
  InstanceLockRelease();

  // Without one, their folder is refused (even for root, who could enter
  // it), so is a client's use of it, and all of theirs stays as it was.
  setenv("HOME", dir_.File("gone").c_str(), 1);
  EXPECT_EQ(Picked(), ourFolder);
  EXPECT_EQ(InstanceLockTake(), INSTANCE_LOCK_FAILED);
  EXPECT_EQ(PlatLastError(), unsigned(EACCES));
  EXPECT_EQ(PlatRunFolderCheck(), 0);
  EXPECT_EQ(PlatLastError(), unsigned(EACCES));
  const std::string after[] = {ownerAndMode(oldLock), ownerAndMode(shared + "/Trelk.lock"),
                               ownerAndMode(ourFolder), ownerAndMode(ourFolder + "/Trelk.lock")};
  for (int i = 0; i < 4; i++) EXPECT_EQ(after[i], before[i]) << i;
  EXPECT_EQ(std::to_string(intruder.Uid()) + " " + std::to_string(S_IFDIR | 0700), after[2]);
}

}  // namespace
