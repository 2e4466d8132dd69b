// The whole program and vexor-send against a second user of the same
// machine who gets to the shared places first: the fallback folder of the
// feed socket and the lock, and a data folder in a shared working
// directory. The second user is a child process with a uid of its own (root
// is needed for that; without it these cases skip). Afterwards the victim's
// files are compared byte for byte, and the refusals' texts word for word.
// Plus: writes killed part-way leave nothing past the next start.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/killed_write.h"
#include "support/other_user.h"
#include "support/program_test.h"

namespace {

// What an intruder's listener saw.
struct Heard {
  int connections = -1;
  std::string bytes;
};

// A listening socket at path, served by the second user: it takes every
// connection and keeps what arrives until Stop. bound, when given, is a
// socket already bound at path by the test (as root, in a folder only root
// may enter): the intruder only listens on it, so the listener is theirs.
class Eavesdropper {
 public:
  Eavesdropper(const OtherUser& user, const std::string& path, const std::string& folderToMake,
               int bound = -1) {
    int ready[2];
    int report[2];
    if (pipe(ready) != 0 || pipe(report) != 0 || pipe(stop_) != 0) return;
    pid_ = user.Start([&]() -> int {
      close(ready[0]);
      close(report[0]);
      close(stop_[1]);
      if (!folderToMake.empty() && mkdir(folderToMake.c_str(), 0700) != 0) return 1;
      int fd = bound;
      if (fd < 0) {
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;
      }
      if (listen(fd, 8) != 0) return 3;
      if (write(ready[1], "r", 1) != 1) return 4;
      int connections = 0;
      std::string bytes;
      std::vector<pollfd> watched = {{stop_[0], POLLIN, 0}, {fd, POLLIN, 0}};
      for (;;) {
        if (poll(watched.data(), watched.size(), 10000) <= 0) break;
        if (watched[0].revents) break;
        if (watched[1].revents) {
          int peer = accept(fd, nullptr, nullptr);
          if (peer >= 0) {
            connections++;
            watched.push_back({peer, POLLIN, 0});
          }
        }
        for (size_t i = 2; i < watched.size(); i++) {
          if (!watched[i].revents) continue;
          char chunk[512];
          ssize_t got = read(watched[i].fd, chunk, sizeof chunk);
          if (got > 0) {
            bytes.append(chunk, static_cast<size_t>(got));
          } else {
            watched[i].events = 0;
          }
        }
      }
      std::string text = std::to_string(connections) + "\n" + bytes;
      return write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0
                                                                                            : 5;
    });
    close(ready[1]);
    close(report[1]);
    close(stop_[0]);
    report_ = report[0];
    char c;
    listening_ = pid_ > 0 && read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  ~Eavesdropper() { Stop(); }

  bool Listening() const { return listening_; }

  Heard Stop() {
    if (pid_ <= 0) return heard_;
    close(stop_[1]);
    std::string text;
    char chunk[512];
    for (ssize_t got; (got = read(report_, chunk, sizeof chunk)) > 0;) {
      text.append(chunk, static_cast<size_t>(got));
    }
    close(report_);
    OtherUser::Wait(pid_, 15000);
    pid_ = -1;
    size_t end = text.find('\n');
    if (end != std::string::npos) {
      heard_.connections = std::atoi(text.substr(0, end).c_str());
      heard_.bytes = text.substr(end + 1);
    }
    return heard_;
  }

 private:
  pid_t pid_ = -1;
  int stop_[2] = {-1, -1};
  int report_ = -1;
  bool listening_ = false;
  Heard heard_;
};

// Each name in folder with its owner, mode and content (a link's target).
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> seen;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::string path = entry.path().string();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) + " ";
    if (S_ISLNK(st.st_mode)) {
      what += "-> " + std::filesystem::read_symlink(path, ignored).string();
    } else if (S_ISREG(st.st_mode)) {
      what += ReadFileBytes(path);
    }
    seen[entry.path().filename().string()] = what;
  }
  return seen;
}

class NeighbourTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (!intruder_.Available()) GTEST_SKIP() << intruder_.Why();
    // A shared folder as /tmp is; the case's folder lets the intruder reach it.
    shared_ = dir_.File("shared");
    ASSERT_EQ(mkdir(shared_.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared_.c_str(), 01777), 0);
    ASSERT_EQ(chmod(dir_.path().c_str(), 0711), 0);
    fallback_ = shared_ + "/vexor-" + std::to_string(geteuid());
  }
  // No session folder and no usable home: the run-time folder falls back to
  // the shared one.
  void WithoutAHome() {
    run_.SetEnv("XDG_RUNTIME_DIR", "");
    run_.SetEnv("XDG_CACHE_HOME", "");
    run_.SetEnv("HOME", dir_.File("no-home"));
    run_.SetEnv("TMPDIR", shared_);
  }
  std::string SendOutput() const { return ReadFileBytes(run_.SendOutputPath()); }

  OtherUser intruder_;
  std::string shared_;
  std::string fallback_;
};

const std::vector<std::string> kCall = {"NMBR = 6135550123", "NAME = PRIVATE CALLER"};

TEST_F(NeighbourTest, SendTellsAFolderASecondUserMadeAndSendsThemNothing) {
  WithoutAHome();
  Eavesdropper listener(intruder_, fallback_ + "/vexor.sock", fallback_);
  ASSERT_TRUE(listener.Listening());
  EXPECT_EQ(run_.Send(kCall), 3);
  Heard heard = listener.Stop();
  EXPECT_EQ(heard.connections, 0);
  EXPECT_EQ(heard.bytes, "");
  EXPECT_EQ(SendOutput(), "vexor-send: " + fallback_ +
                              " is not this user's private folder (another user's, open to "
                              "others, or a link); nothing was sent\n");
}

// The folder is the user's own, yet the socket in it is listened on by
// another user: the credentials tell, before a byte is written.
TEST_F(NeighbourTest, SendTellsAListenerOfAnotherUserAndWritesItNothing) {
  std::string path = run_.RuntimeFolder() + "/vexor.sock";
  int bound = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  Eavesdropper listener(intruder_, path, "", bound);
  close(bound);
  ASSERT_TRUE(listener.Listening());
  EXPECT_EQ(run_.Send(kCall), 3);
  Heard heard = listener.Stop();
  EXPECT_EQ(heard.connections, 1);
  EXPECT_EQ(heard.bytes, "");
  EXPECT_EQ(SendOutput(), "vexor-send: what listens at " + path +
                              " runs as another user, not Vexor of this user; nothing was "
                              "sent\n");
}

// What a second user plants in the shared temp folder cannot keep the
// program from starting where there is a home, nor take its lines; where
// there is none, their folder is refused, never used, and left alone.
TEST_F(NeighbourTest, PlantedLockAndFolderNeitherStopTheProgramNorGetItsLines) {
  std::string uid = std::to_string(geteuid());
  ASSERT_EQ(intruder_.Run([&] {
              int fd = open((shared_ + "/Trelk-" + uid + ".lock").c_str(),
                            O_RDWR | O_CREAT | O_EXCL, 0666);
              if (fd < 0 || fchmod(fd, 0666) != 0) return 1;
              close(fd);
              std::string link = shared_ + "/Trelk.lock";
              return symlink((shared_ + "/Trelk-" + uid + ".lock").c_str(), link.c_str()) == 0 ? 0
                                                                                              : 2;
            }),
            0);
  Eavesdropper listener(intruder_, fallback_ + "/vexor.sock", fallback_);
  ASSERT_TRUE(listener.Listening());
  std::map<std::string, std::string> planted = Snapshot(shared_);
  std::map<std::string, std::string> inTheirFolder = Snapshot(fallback_);

  // With a home, the program keeps its lock and socket in its cache folder.
  run_.SetEnv("XDG_RUNTIME_DIR", "");
  run_.SetEnv("XDG_CACHE_HOME", dir_.File("cache"));
  run_.SetEnv("TMPDIR", shared_);
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log() << run_.Errors();
  EXPECT_EQ(run_.Send(kCall), 0) << SendOutput();
  EXPECT_TRUE(run_.WaitForLog("] NAME = PRIVATE CALLER\r\n", 10000)) << run_.Log();
  struct stat st;
  ASSERT_EQ(lstat(dir_.File("cache/vexor/Trelk.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(lstat(dir_.File("cache/vexor/vexor.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(run_.Stop(vexor), 0);

  // Without one, their folder is where ours would be: the program does not
  // start, and says so in the box of a lock that cannot be had.
  WithoutAHome();
  int errorsBefore = static_cast<int>(Boxes().size());
  vexor = run_.Start();
  EXPECT_EQ(run_.WaitExit(vexor, 20000), 0);
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), static_cast<size_t>(errorsBefore) + 1);
  EXPECT_EQ(boxes.back(), "box: none Vexor: CreateMutex failed, rc = 13");

  Heard heard = listener.Stop();
  EXPECT_EQ(heard.connections, 0);
  EXPECT_EQ(heard.bytes, "");
  // Qt makes a run-time folder of its own there ("runtime-<user>") when the
  // session has none; that one is Qt's, not ours.
  std::map<std::string, std::string> after = Snapshot(shared_);
  after.erase("runtime-root");
  EXPECT_EQ(after, planted);
  EXPECT_EQ(Snapshot(fallback_), inTheirFolder);
}

// A "Vexor" folder a second user made first in a shared working directory,
// open to all or not, with links to the victim's private files and the
// names the settings' temporary file used to have: refused with the folder
// box, and nothing is read, written or followed.
TEST_F(NeighbourTest, ADataFolderASecondUserMadeIsRefusedAndNothingGoesThroughIt) {
  std::string home = dir_.File("victim");
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  const std::string precious = "the victim's own, 0600\r\n";
  for (const char* name : {"precious", "settings", "calls"}) {
    WriteFileBytes(home + "/" + name, precious);
    ASSERT_EQ(chmod((home + "/" + name).c_str(), 0600), 0);
  }
  std::string folder = shared_ + "/Vexor";
  run_.SetEnv("APPDATA", "");
  run_.SetWorkingFolder(shared_);
  for (mode_t mode : {0777, 0700}) {
    SCOPED_TRACE(mode);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(intruder_.Run([&] {
                if (mkdir(folder.c_str(), 0700) != 0 || chmod(folder.c_str(), mode) != 0) return 1;
                int made = symlink((home + "/precious").c_str(), (folder + "/vexor_log.txt").c_str());
                made |= symlink((home + "/calls").c_str(), (folder + "/call_log.txt").c_str());
                for (int pid = 1; pid < 64; pid++) {
                  std::string name = folder + "/vexor.ini.tmp" + std::to_string(pid);
                  made |= symlink((home + "/settings").c_str(), name.c_str());
                }
                int list = open((folder + "/block_numbers.txt").c_str(), O_WRONLY | O_CREAT, 0666);
                if (list < 0 || write(list, "4165550100  03/21/24  X\r\n", 25) != 25) return 2;
                close(list);
                return made == 0 ? 0 : 3;
              }),
              0);
    std::map<std::string, std::string> planted = Snapshot(folder);
    size_t before = Boxes().size();
    pid_t vexor = run_.Start();
    EXPECT_EQ(run_.WaitExit(vexor, 20000), 0);
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), before + 1) << run_.Errors();
    EXPECT_EQ(boxes.back(), "box: error Vexor: Could not create application data folder " +
                                folder + ", system return code 13");
    EXPECT_EQ(Snapshot(folder), planted);
    for (const char* name : {"precious", "settings", "calls"}) {
      EXPECT_EQ(ReadFileBytes(home + "/" + name), precious) << name;
    }
  }
}

// Where the folder is the user's own, whatever the program makes in it is
// the user's alone: the folder 0700, every file 0600.
TEST_F(ProgramTest, WhatTheProgramMakesIsItsUsersAlone) {
  std::string appdata = dir_.File("appdata");
  ASSERT_EQ(mkdir(appdata.c_str(), 0700), 0);
  run_.SetEnv("APPDATA", appdata);
  mode_t oldMask = umask(0);  // only what the program asks for counts
  pid_t vexor = run_.Start();
  umask(oldMask);
  ASSERT_TRUE(WaitUntil(
      [&] {
        return ReadFileBytes(appdata + "/Vexor/vexor_log.txt").find("Running Offline") !=
               std::string::npos;
      },
      20000))
      << run_.Errors();
  EXPECT_EQ(run_.Send({"DATE = 0321", "TIME = 1405", "NMBR = 6135550123", "NAME = SMITH JOHN"}),
            0);
  ASSERT_TRUE(WaitUntil([&] { return FileExists(appdata + "/Vexor/call_log.txt"); }, 10000));
  EXPECT_EQ(run_.Stop(vexor), 0);
  struct stat st;
  ASSERT_EQ(lstat((appdata + "/Vexor").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  for (const char* name : {"vexor.ini", "vexor_log.txt", "call_log.txt", "block_numbers.txt",
                           "block_names.txt", "friend_numbers.txt"}) {
    ASSERT_EQ(lstat((appdata + "/Vexor/" + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
  }
}

// Replacements killed before their rename, as a crash leaves them: the next
// start takes none of them along, and the user's own look-alikes stay.
TEST_F(ProgramTest, TemporariesOfKilledWritesDoNotSurviveTheNextStart) {
  const std::string list = "6135550199  03/21/24  SPAM CALLER\r\n";
  run_.WriteData("block_numbers.txt", list);
  run_.WriteData("vexor.ini", "[common]\r\ncom=0\r\n");
  run_.WriteData("notes.tmp123456", "mine");
  std::string big(300000, 'x');
  std::mt19937 random(16);
  for (int i = 0; i < 40; i++) {
    const char* name = i % 2 ? "block_numbers.txt" : "vexor.ini";
    KillAReplacement(run_.DataFile(name), big, i < 2, static_cast<int>(random() % 2000));
  }
  ASSERT_GT(TempLikeNames(run_.DataFolder()).size(), 2u);
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log() << run_.Errors();
  EXPECT_EQ(TempLikeNames(run_.DataFolder()), std::vector<std::string>{"notes.tmp123456"});
  EXPECT_EQ(run_.Stop(vexor), 0);
  std::string now = ReadFileBytes(run_.DataFile("block_numbers.txt"));
  EXPECT_TRUE(now == list || now == big) << now.size() << " bytes";
}

}  // namespace
