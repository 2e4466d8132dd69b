// The run-time folder (the lock's and the feed socket's): which folder is
// picked, what is made, what is refused, what a second user who got to the
// fallback places first can and cannot do to the single-instance lock, and
// how a client of another environment finds the program's folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/error.h"
#include "platform/feed_socket.h"
#include "platform/find_program.h"
#include "platform/instance_lock.h"
#include "platform/user_folders.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

namespace {

const char* const kVariables[] = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME", "TMPDIR",
                                  "RUNTIME_DIRECTORY", "STATE_DIRECTORY"};

// Every case starts with none of these variables but HOME, which points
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

// A unit's run-time folder: systemd made it, maybe open to the service's
// group (RuntimeDirectoryMode=0750), and it is taken as it is, ahead of the
// session's; anything else there is refused.
TEST_F(RunFolder, AServicesRuntimeDirectoryComesFirstAndIsCheckedAsSystemdMakesIt) {
  std::string service = dir_.File("service");
  std::string elsewhere = dir_.File("elsewhere");
  setenv("XDG_RUNTIME_DIR", dir_.File("session").c_str(), 1);
  setenv("RUNTIME_DIRECTORY", service.c_str(), 1);
  EXPECT_EQ(Picked(), service);
  EXPECT_EQ(PlatRunFolderIsService(), 1);
  EXPECT_EQ(PlatRunFolderPrepare(), 0);  // the unit's to make, not ours
  EXPECT_EQ(PlatLastError(), unsigned(ENOENT));
  EXPECT_FALSE(FileExists(service));

  struct Case {
    const char* what;
    mode_t mode;  // 0: a link to a folder of 0750
    bool trusted;
  } cases[] = {
      {"ours alone", 0700, true},
      {"open to its group", 0750, true},
      {"others may look in", 0755, true},
      {"its group may write", 0770, false},
      {"others may write", 0703, false},
      {"a link", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(service);
    std::filesystem::remove_all(elsewhere);
    if (c.mode) {
      ASSERT_EQ(mkdir(service.c_str(), 0700), 0);
      ASSERT_EQ(chmod(service.c_str(), c.mode), 0);
    } else {
      ASSERT_EQ(mkdir(elsewhere.c_str(), 0750), 0);
      ASSERT_EQ(symlink(elsewhere.c_str(), service.c_str()), 0);
    }
    unsigned owner = 12345;
    EXPECT_EQ(PlatRunFolderCheck(&owner), c.trusted ? 1 : 0);
    EXPECT_EQ(PlatRunFolderPrepare(), c.trusted ? 1 : 0);
    if (c.trusted) {
      EXPECT_EQ(owner, unsigned(geteuid()));
    } else {
      EXPECT_EQ(PlatLastError(), unsigned(EACCES));
    }
  }
}

// The sockets of a service are its group's, as its folder is; a user's own
// program keeps them to itself whatever its folder.
TEST_F(RunFolder, OnlyAServicesSocketsAreOpenToItsGroup) {
  std::string service = dir_.File("service");
  std::string session = dir_.File("session");
  ASSERT_EQ(mkdir(service.c_str(), 0750), 0);
  ASSERT_EQ(mkdir(session.c_str(), 0750), 0);
  setenv("XDG_RUNTIME_DIR", session.c_str(), 1);
  for (bool inService : {false, true}) {
    SCOPED_TRACE(inService ? "service" : "session");
    if (inService) setenv("RUNTIME_DIRECTORY", service.c_str(), 1);
    int fd = FeedListenAt(kControlSocketName);
    ASSERT_GE(fd, 0);
    std::string socket = (inService ? service : session) + "/" + kControlSocketName;
    EXPECT_EQ(ModeOf(socket) & 0777, inService ? 0770u : 0700u);
    FeedStopListeningAt(fd, kControlSocketName);
  }
}

TEST(FeedPeer, AServiceAlsoServesRootAndItsGroupAndNobodyElse) {
  const unsigned groups[] = {24, 100, 998};
  struct Case {
    const char* what;
    FeedPeer peer;
    bool service;
    bool allowed;
  } cases[] = {
      {"same user", {1000, 1000, nullptr, 0}, false, true},
      {"root, to a user's program", {0, 0, nullptr, 0}, false, false},
      {"a member of its group, to a user's program", {1001, 998, nullptr, 0}, false, false},
      {"same user, to a service", {1000, 1000, nullptr, 0}, true, true},
      {"root, to a service", {0, 0, nullptr, 0}, true, true},
      {"its group as the peer's own", {1001, 998, nullptr, 0}, true, true},
      {"its group among the peer's others", {1001, 1001, groups, 3}, true, true},
      {"another user", {1001, 1001, groups, 2}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FeedPeerAllowed(c.peer, 1000, 998, c.service), c.allowed);
  }
}

// An offline edit of a stopped service: its run-time folder went with it,
// and the data folder's locks are enough.
TEST_F(RunFolder, AnEditOfAStoppedServiceNeedsNoRunTimeFolder) {
  std::string data = dir_.File("state");
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  setenv("RUNTIME_DIRECTORY", dir_.File("gone").c_str(), 1);
  EXPECT_EQ(EditLocksTake(data.c_str()), INSTANCE_LOCK_TAKEN);
  EXPECT_TRUE(FileExists(data + "/" + kDataFolderLockName));
  EXPECT_FALSE(FileExists(dir_.File("gone")));
  // A program that holds the data folder still keeps the edit out.
  EditLocksRelease();
  ASSERT_EQ(DataFolderLockTake(data.c_str()), INSTANCE_LOCK_TAKEN);
  EXPECT_EQ(EditLocksTake(data.c_str()), INSTANCE_LOCK_HELD);
  DataFolderLockRelease();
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

// A client finds the program that owns its data folder through the note
// there, whatever its own run-time folder, and trusts only what it would
// trust in its own: a note of this user's, a folder of ours alone, and the
// very process the note names listening there. Otherwise it asks in its
// own run-time folder, as it always did, or, for a folder it may not trust,
// nowhere.
class FindProgram : public RunFolder {
 protected:
  void SetUp() override {
    RunFolder::SetUp();
    if (const char* value = std::getenv("APPDATA")) savedAppdata_ = value;
  }
  void TearDown() override {
    for (int fd : listening_) close(fd);
    if (savedAppdata_.empty()) {
      unsetenv("APPDATA");
    } else {
      setenv("APPDATA", savedAppdata_.c_str(), 1);
    }
    RunFolder::TearDown();
  }
  // Folders of one case: a data folder, the program's run-time folder where
  // this process listens as the program would, and the client's.
  struct World {
    std::string data, program, client;
  };
  World Make(const std::string& name) {
    World w{dir_.File(name), dir_.File(name + "-program"), dir_.File(name + "-client")};
    EXPECT_EQ(mkdir(w.data.c_str(), 0700), 0);
    EXPECT_EQ(mkdir((w.data + "/Vexor").c_str(), 0700), 0);
    EXPECT_EQ(mkdir(w.program.c_str(), 0700), 0);
    EXPECT_EQ(mkdir(w.client.c_str(), 0700), 0);
    setenv("APPDATA", w.data.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", w.program.c_str(), 1);
    int fd = FeedListenAt(kControlSocketName);
    EXPECT_GE(fd, 0);
    listening_.push_back(fd);
    EXPECT_EQ(ProgramNoteWrite((w.data + "/Vexor/").c_str()), 1);
    setenv("XDG_RUNTIME_DIR", w.client.c_str(), 1);
    return w;
  }
  std::string savedAppdata_;
  std::vector<int> listening_;
};

TEST_F(FindProgram, TheNoteLeadsToItsProgramAndNowhereElse) {
  struct Case {
    const char* name;
    void (*spoil)(const std::string& note, const std::string& programFolder);
    bool reached;
    unsigned error;       // when not reached
    bool toldTheProgram;  // the folder tried last is the program's (else the client's)
  } cases[] = {
      {"true", [](const std::string&, const std::string&) {}, true, 0, true},
      {"another process",
       [](const std::string& note, const std::string& folder) {
         WriteFileBytes(note, folder + "\n1\n");
       },
       false, ENOENT, false},
      {"a folder others may look into",
       [](const std::string&, const std::string& folder) { chmod(folder.c_str(), 0750); }, false,
       EACCES, true},
      {"a link",
       [](const std::string& note, const std::string&) {
         rename(note.c_str(), (note + ".real").c_str());
         symlink((note + ".real").c_str(), note.c_str());
       },
       false, ENOENT, false},
      {"a folder that is gone",
       [](const std::string& note, const std::string& folder) {
         WriteFileBytes(note, folder + "-gone\n" + std::to_string(getpid()) + "\n");
       },
       false, ENOENT, false},
      {"no note", [](const std::string& note, const std::string&) { unlink(note.c_str()); },
       false, ENOENT, false},
      {"a cut note",
       [](const std::string& note, const std::string& folder) { WriteFileBytes(note, folder); },
       false, ENOENT, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w = Make("case" + std::to_string(n++));
    std::string note = w.data + "/Vexor/vexor.where";
    c.spoil(note, w.program);
    char folder[4096] = "?";
    int fd = ProgramConnect(kControlSocketName, folder, sizeof folder);
    unsigned error = PlatLastError();
    EXPECT_EQ(fd >= 0, c.reached);
    if (fd >= 0) close(fd);
    if (!c.reached) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(std::string(folder), c.toldTheProgram ? w.program : w.client);
  }
}

TEST_F(FindProgram, TheNoteIsTheProgramsAloneAndGoesWithIt) {
  World w = Make("data");
  std::string note = w.data + "/Vexor/vexor.where";
  EXPECT_EQ(ReadFileBytes(note), w.program + "\n" + std::to_string(getpid()) + "\n");
  EXPECT_EQ(ModeOf(note) & 0777, 0600u);
  // A client of the program's own environment finds it as before.
  setenv("XDG_RUNTIME_DIR", w.program.c_str(), 1);
  char folder[4096];
  int fd = ProgramConnect(kControlSocketName, folder, sizeof folder);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
  ProgramNoteRemove((w.data + "/Vexor").c_str());
  EXPECT_FALSE(FileExists(note));
}

}  // namespace
