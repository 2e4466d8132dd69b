#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/app_context.h"
#include "base/session.h"
#include "app/settings.h"
#include "platform/screen.h"
#include "platform/syscalls.h"
#include "support/other_user.h"
#include "support/recording_front_end.h"
#include "support/temp_dir.h"
#include "support/test_session.h"

namespace {

constexpr const char* kNoPathBox =
    "Can't find PGMNAME environment variable or get current working directory!";

// The names in folder, sorted.
std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no fixed order, so without the sort a comparison with a literal list
  // could fail by chance.
  std::sort(names.begin(), names.end());
  return names;
}

// Builds the text the program is expected to show, where code is the errno value of the failure.
// The comparison is on the whole text, so a change of wording in the program has to be made here
// too.
std::string FolderBox(const std::string& folder, unsigned code) {
  char text[600];
  std::snprintf(text, sizeof text,
                "Could not create application data folder %s, system return code %u",
                folder.c_str(), code);
  return text;
}

// What a first start writes at shutdown on a 1024 x 768 screen.
const std::string kFreshFile =
    "[common]\r\n"
    "windowx=128\r\n"
    "windowy=96\r\n"
    "hang800=0\r\n"
    "hang900=0\r\n"
    "nameeqnmbr=0\r\n"
    "com=0\r\n"
    "areacode=\r\n"
    "[modem]\r\n"
    "answer=ATH1\r\n"
    "hangup=ATH0\r\n"
    "initcmd1=ATE0\r\n"
    "initcmd2=ATH0\r\n"
    "initcmd3=AT#CID=1\r\n"
    "initcmd4=\r\n"
    "initcmd5=\r\n";

// The screen provider is installed as a plain function, which can carry no state of its own, so
// the test hands it the size through these globals.
int gScreenWidth;
int gScreenHeight;
void TestScreen(int* width, int* height) {
  *width = gScreenWidth;
  *height = gScreenHeight;
}

// Every case gets a fresh context, no APPDATA, a working directory inside a
// TempDir, and the process's own environment, directory and seams back after.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFrontEnd(&ui);
    const char* appdata = std::getenv("APPDATA");
    hadAppdata = appdata != nullptr;
    if (appdata) savedAppdata = appdata;
    unsetenv("APPDATA");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    savedCwd = cwd;
  }
  void TearDown() override {
    PlatSysReset();
    PlatSetScreenSizeProvider(nullptr);
    SetFrontEnd(nullptr);
    if (hadAppdata) {
      setenv("APPDATA", savedAppdata.c_str(), 1);
    } else {
      unsetenv("APPDATA");
    }
    EXPECT_EQ(chdir(savedCwd.c_str()), 0);
  }

  // LoadSettings with APPDATA at the TempDir; the data folder is dir/Vexor.
  void Load() {
    setenv("APPDATA", dir.path().c_str(), 1);
    ASSERT_EQ(LoadSettings(&session), 1);
  }
  std::string Ini() { return dir.File("Vexor/vexor.ini"); }
  void WriteIni(const std::string& bytes) {
    mkdir(dir.File("Vexor").c_str(), 0755);
    WriteFileBytes(Ini(), bytes);
  }

  Session session{};
  TempDir dir;
  RecordingFrontEnd ui;
  // Kept apart from savedAppdata because an APPDATA that was set but empty must come back as
  // empty, not as unset.
  bool hadAppdata = false;
  std::string savedAppdata;
  std::string savedCwd;
};

TEST_F(Settings, DataFolderComesFromAppdataElseTheWorkingDirectory) {
  ASSERT_EQ(mkdir(dir.File("home").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.File("cwd").c_str(), 0755), 0);
  ASSERT_EQ(chdir(dir.File("cwd").c_str()), 0);
  // The expected path is taken from getcwd and not from dir, since the temporary path may run
  // through a symbolic link that getcwd resolves.
  char real[4096];
  ASSERT_NE(getcwd(real, sizeof real), nullptr);
  const std::string cwd = real;

  struct Case {
    const char* what;
    const char* appdata;  // nullptr: not set
    std::string expected;
  } cases[] = {
      {"APPDATA without a trailing /", "home", "home/Vexor/"},
      {"APPDATA with a trailing /", "home/", "home/Vexor/"},
      {"APPDATA not set", nullptr, cwd + "/Vexor/"},
      {"APPDATA empty counts as not set", "", cwd + "/Vexor/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string appdata;
    if (c.appdata) {
      appdata = *c.appdata ? dir.File(c.appdata) : "";
      setenv("APPDATA", appdata.c_str(), 1);
    } else {
      unsetenv("APPDATA");
    }
    // Expected values from the working directory are absolute already; the others are relative and
    // get dir put in front. "home/Vexor/" becomes the path of that folder inside dir.
    std::string expected = c.expected[0] == '/' ? c.expected : dir.File(c.expected);
    char destination[260];
    // Filling the buffer with # makes a missing terminator show up as trailing # characters in the
    // comparison.
    std::memset(destination, '#', sizeof destination);
    ASSERT_EQ(FindDataFolder(destination), 1);
    EXPECT_EQ(std::string(destination), expected);
    struct stat st;
    ASSERT_EQ(stat(expected.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
  }
  // Each folder was created by the first case that needed it and found
  // existing afterwards: never a box.
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(Settings, TheRootNeedsNoSecondSeparator) {
  // Static because the replacement calls are function pointers, and a lambda that captures cannot
  // become one. A static outlives a single run of the test, hence the clear.
  static std::vector<std::string> made;
  made.clear();
  PlatSys().getcwd = [](char* buffer, size_t size) -> char* {
    std::snprintf(buffer, size, "/");
    return buffer;
  };
  // Reports success without touching the disk, so the test needs no right to write in the real
  // root. The recorded path shows that the separator was not doubled: "/Vexor" and not "//Vexor".
  PlatSys().mkdir = [](const char* path, mode_t) -> int {
    made.emplace_back(path);
    return 0;
  };
  // The folder "made" there is a private folder of ours.
  PlatSys().lstat = [](const char* path, struct stat* st) -> int {
    // Just the made-up folder gets an invented answer: a directory, mode 0700, owned by the
    // current user, which is what an acceptable data folder looks like. Other paths go to the real
    // lstat.
    if (std::strcmp(path, "/Vexor") != 0) return ::lstat(path, st);
    *st = {};
    st->st_mode = S_IFDIR | 0700;
    st->st_uid = geteuid();
    return 0;
  };
  char destination[260];
  ASSERT_EQ(FindDataFolder(destination), 1);
  EXPECT_STREQ(destination, "/Vexor/");
  EXPECT_EQ(made, std::vector<std::string>{"/Vexor"});
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(Settings, FolderFailuresShowTheirBox) {
  WriteFileBytes(dir.File("plainfile"), "x");
  struct Case {
    const char* what;
    std::string appdata;
    int mkdirErrno;  // 0: the real mkdir
    std::string box;
  } cases[] = {
      {"missing parent", dir.File("missing"), 0, FolderBox(dir.File("missing/Vexor"), ENOENT)},
      {"parent is a file", dir.File("plainfile"), 0,
       FolderBox(dir.File("plainfile/Vexor"), ENOTDIR)},
      {"no permission", dir.path(), EACCES, FolderBox(dir.File("Vexor"), EACCES)},
      {"Vexor is a file", dir.File("filehome"), 0, FolderBox(dir.File("filehome/Vexor"), ENOTDIR)},
  };
  ASSERT_EQ(mkdir(dir.File("filehome").c_str(), 0755), 0);
  WriteFileBytes(dir.File("filehome/Vexor"), "not a folder");
  static int injected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.boxes.clear();
    injected = c.mkdirErrno;
    if (injected) {
      PlatSys().mkdir = [](const char*, mode_t) -> int {
        errno = injected;
        return -1;
      };
    }
    setenv("APPDATA", c.appdata.c_str(), 1);
    char destination[260] = "untouched";
    EXPECT_EQ(FindDataFolder(destination), 0);
    EXPECT_STREQ(destination, "untouched");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].title, "Vexor");
    EXPECT_EQ(ui.boxes[0].icon, BOX_ICON_ERROR);
    EXPECT_EQ(ui.boxes[0].text, c.box);
    PlatSysReset();
  }
}

TEST_F(Settings, NoPathAtAllShowsItsBox) {
  PlatSys().getcwd = [](char*, size_t) -> char* {
    errno = ENOENT;
    return nullptr;
  };
  for (const char* appdata : {static_cast<const char*>(nullptr), ""}) {
    ui.boxes.clear();
    if (appdata) {
      setenv("APPDATA", appdata, 1);
    } else {
      unsetenv("APPDATA");
    }
    char destination[260] = "untouched";
    EXPECT_EQ(FindDataFolder(destination), 0);
    EXPECT_STREQ(destination, "untouched");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kNoPathBox);
    EXPECT_EQ(ui.boxes[0].icon, BOX_ICON_ERROR);
  }
  // And LoadSettings gives up with it, leaving no settings path to save to.
  unsetenv("APPDATA");
  ui.boxes.clear();
  EXPECT_EQ(LoadSettings(&session), 0);
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_STREQ(session.settingsPath, "");
  EXPECT_STREQ(session.app.dataFolder, "");
}

// With no APPDATA and a working directory others share, the folder found
// there must be the user's alone to change: anything else is refused with
// the folder box and EACCES, and is left as it was.
TEST_F(Settings, ADataFolderOthersCouldChangeIsRefused) {
  // Write permission for group or others is what gets a folder refused; read access, as in 0755,
  // is accepted. The parent matters too: without the sticky bit, anyone who can write there could
  // rename or replace even a 0700 folder. In the last row the folder is therefore made and then
  // refused.
  struct Case {
    const char* what;
    mode_t cwdMode;    // the shared working directory
    mode_t vexorMode;  // 0: no Vexor folder yet
    bool accepted;
  } cases[] = {
      {"made here, sticky shared folder", 01777, 0, true},
      {"ours, 0700", 01777, 0700, true},
      {"ours, others may look in", 01777, 0755, true},
      {"ours, others may write", 01777, 0777, false},
      {"ours, group may write", 01777, 0770, false},
      {"ours, in a shared folder without the sticky bit", 0777, 0700, false},
      {"made here, in a shared folder without the sticky bit", 0777, 0, false},
  };
  // With a mask of 022 the 0777 row would really be created as 0755 and be accepted. A mask of 0
  // makes the modes in the table exact.
  mode_t oldMask = umask(0);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.boxes.clear();
    std::string cwd = dir.File("cwd" + std::to_string(n++));
    ASSERT_EQ(mkdir(cwd.c_str(), c.cwdMode), 0);
    std::string folder = cwd + "/Vexor";
    if (c.vexorMode) {
      ASSERT_EQ(mkdir(folder.c_str(), c.vexorMode), 0);
    }
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    char destination[260] = "untouched";
    EXPECT_EQ(FindDataFolder(destination), c.accepted ? 1 : 0);
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    if (c.accepted) {
      EXPECT_EQ(std::string(destination), folder + "/");
      EXPECT_TRUE(ui.boxes.empty());
      // With the mask at 0, a result of 0700 for a new folder shows that the program asks for that
      // mode itself. A folder that was already there keeps its mode.
      EXPECT_EQ(st.st_mode & 07777, c.vexorMode ? c.vexorMode : 0700u);
    } else {
      EXPECT_STREQ(destination, "untouched");
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.boxes[0].text, FolderBox(folder, EACCES));
      EXPECT_EQ(ui.boxes[0].icon, BOX_ICON_ERROR);
      if (c.vexorMode) {
        EXPECT_EQ(st.st_mode & 07777, c.vexorMode);
      }
    }
  }
  umask(oldMask);
}

// The same against a second user who made "Vexor" first in a shared folder
// (as /tmp is) and planted links in it: root, too, refuses it, and nothing
// of it is read, made or followed.
TEST_F(Settings, ASecondUsersDataFolderIsRefusedEvenForRoot) {
  OtherUser intruder;
  if (!intruder.Available()) GTEST_SKIP() << intruder.Why();
  std::string shared = dir.File("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
  std::string folder = shared + "/Vexor";
  for (mode_t mode : {0777, 0755, 0700}) {
    SCOPED_TRACE(mode);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(intruder.Run([&] {
                if (mkdir(folder.c_str(), 0700) != 0 || chmod(folder.c_str(), mode) != 0) return 1;
                return symlink("/etc/passwd", (folder + "/vexor.ini").c_str()) == 0 ? 0 : 2;
              }),
              0);
    ui.boxes.clear();
    ASSERT_EQ(chdir(shared.c_str()), 0);
    EXPECT_EQ(LoadSettings(&session), 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, FolderBox(folder, EACCES));
    EXPECT_STREQ(session.settingsPath, "");
    EXPECT_EQ(EntriesOf(folder), std::vector<std::string>{"vexor.ini"});
  }
  // Their link in our place, even to a folder of ours, is refused as well.
  std::filesystem::remove_all(folder);
  std::string ours = dir.File("ours");
  ASSERT_EQ(mkdir(ours.c_str(), 0700), 0);
  ASSERT_EQ(intruder.Run([&] { return symlink(ours.c_str(), folder.c_str()); }), 0);
  ui.boxes.clear();
  EXPECT_EQ(LoadSettings(&session), 0);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, FolderBox(folder, EACCES));
  EXPECT_TRUE(EntriesOf(ours).empty());
}

// The data folder must leave room for the program's longest file name,
// "vexor_log.txt.backup", within a 259-character path.
TEST_F(Settings, TooLongPathsAreRefusedWithTheFolderBox) {
  // The file name has 20 characters, so the folder may have 259 - 20 = 239, counting its closing
  // slash. The subtraction below works backwards from there: with a dir of 20 characters, fits is
  // 239 - 20 - 1 - 7 = 211.
  const size_t longestFolder = 259 - std::strlen("vexor_log.txt.backup");  // with its "/"
  // dir + "/" + name + "/Vexor/" is the data folder.
  size_t fits = longestFolder - dir.path().size() - 1 - std::strlen("/Vexor/");
  std::string base = dir.File(std::string(fits, 'f'));
  ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
  setenv("APPDATA", base.c_str(), 1);
  char destination[260];
  ASSERT_EQ(FindDataFolder(destination), 1);
  EXPECT_EQ(std::strlen(destination), longestFolder);
  EXPECT_TRUE(ui.boxes.empty());

  // The first row is one character over the limit. Its base folder does not exist, so getting
  // ENAMETOOLONG instead of ENOENT shows that the length is checked before anything is created. In
  // the last row the box text is cut to 399 characters, which drops the "/Vexor" at the end.
  struct Case {
    std::string base;
    std::string shown;
  } cases[] = {
      {dir.File(std::string(fits + 1, 'g')), dir.File(std::string(fits + 1, 'g')) + "/Vexor"},
      {"/" + std::string(300, 'h'), "/" + std::string(300, 'h') + "/Vexor"},
      // Far beyond anything: the box shows the start of the path.
      {"/" + std::string(5000, 'i'), ("/" + std::string(5000, 'i')).substr(0, 399)},
  };
  for (const Case& c : cases) {
    ui.boxes.clear();
    setenv("APPDATA", c.base.c_str(), 1);
    EXPECT_EQ(FindDataFolder(destination), 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, FolderBox(c.shown, ENAMETOOLONG));
    EXPECT_EQ(ui.boxes[0].icon, BOX_ICON_ERROR);
  }
  EXPECT_FALSE(FileExists(dir.File(std::string(fits + 1, 'g'))));

  // A working directory too long for the program is refused the same way.
  unsetenv("APPDATA");
  static std::string longCwd;
  longCwd = "/" + std::string(300, 'w');
  // Behaves like the real getcwd, which fails with ERANGE when the buffer is too small. The path
  // has 301 characters and the box must show it whole, so the program has to offer room for at
  // least 302 bytes.
  PlatSys().getcwd = [](char* buffer, size_t size) -> char* {
    if (longCwd.size() + 1 > size) {
      errno = ERANGE;
      return nullptr;
    }
    std::memcpy(buffer, longCwd.c_str(), longCwd.size() + 1);
    return buffer;
  };
  ui.boxes.clear();
  EXPECT_EQ(FindDataFolder(destination), 0);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, FolderBox(longCwd + "/Vexor", ENAMETOOLONG));
}

TEST_F(Settings, FirstStartTakesTheDefaultsAndWritesAllFourteenKeys) {
  Load();
  EXPECT_EQ(std::string(session.app.dataFolder), dir.File("Vexor/"));
  EXPECT_EQ(std::string(session.settingsPath), Ini());
  EXPECT_FALSE(FileExists(Ini()));  // reading creates nothing
  EXPECT_EQ(session.app.hang800, 0);
  EXPECT_EQ(session.app.hang900, 0);
  EXPECT_EQ(session.app.nameEqNumber, 0);
  EXPECT_EQ(session.app.comPort, 0);
  EXPECT_STREQ(session.app.areaCodePath, "");
  EXPECT_EQ(session.windowPlace.windowX, 1024 / 8);
  EXPECT_EQ(session.windowPlace.windowY, 768 / 8);
  EXPECT_STREQ(session.app.answerCmd, "ATH1");
  EXPECT_STREQ(session.app.hangupCmd, "ATH0");
  const char* inits[5] = {"ATE0", "ATH0", "AT#CID=1", "", ""};
  for (int i = 0; i < 5; i++) EXPECT_STREQ(session.app.initCmds[i], inits[i]);
  EXPECT_TRUE(ui.boxes.empty());

  SaveSettings(&session);
  EXPECT_EQ(ReadFileBytes(Ini()), kFreshFile);
  // A second shutdown with nothing changed writes the same bytes.
  ASSERT_EQ(LoadSettings(&session), 1);
  SaveSettings(&session);
  EXPECT_EQ(ReadFileBytes(Ini()), kFreshFile);
}

TEST_F(Settings, WindowDefaultsAreAnEighthOfTheScreen) {
  struct Case {
    int width, height, x, y;
  } cases[] = {{1920, 1080, 240, 135}, {1023, 767, 127, 95}, {7, 15, 0, 1}};
  PlatSetScreenSizeProvider(TestScreen);
  for (const Case& c : cases) {
    gScreenWidth = c.width;
    gScreenHeight = c.height;
    Load();
    EXPECT_EQ(session.windowPlace.windowX, c.x);
    EXPECT_EQ(session.windowPlace.windowY, c.y);
  }
  // A key that is there wins over the screen.
  WriteIni("[common]\r\nwindowx=5\r\nwindowy=-20\r\n");
  Load();
  EXPECT_EQ(session.windowPlace.windowX, 5);
  EXPECT_EQ(session.windowPlace.windowY, -20);
}

TEST_F(Settings, ValuesReadByTheKeyRules) {
  WriteIni(
      "[Common]\r\n"
      "HANG800=yes\r\n"
      "hang900 = 1\r\n"
      "nameeqnmbr=4294967295\r\n"
      "com=-1\r\n"
      "areacode=" + std::string(300, 'a') + "\r\n"
      "windowx=\r\n"
      "[MODEM]\r\n"
      "answer=" + std::string(100, 'b') + "\r\n"
      "hangup=ATH0;+++\r\n"
      "initcmd1=\r\n"
      "initcmd3=AT+VCID=1\r\n"
      "initcmd4=\r\n"
      "initcmd5=ATS0=0\r\n");
  Load();
  EXPECT_EQ(session.app.hang800, 0);
  EXPECT_EQ(session.app.hang900, 1);
  EXPECT_EQ(session.app.nameEqNumber, -1);
  EXPECT_EQ(session.app.comPort, -1);
  EXPECT_EQ(std::string(session.app.areaCodePath), std::string(259, 'a'));
  EXPECT_EQ(session.windowPlace.windowX, 0);   // there but empty: not a number
  EXPECT_EQ(session.windowPlace.windowY, 96);  // missing: the default
  EXPECT_EQ(std::string(session.app.answerCmd), std::string(63, 'b'));
  EXPECT_STREQ(session.app.hangupCmd, "ATH0;+++");
  EXPECT_STREQ(session.app.initCmds[0], "");  // an empty key is not the default
  EXPECT_STREQ(session.app.initCmds[1], "ATH0");
  EXPECT_STREQ(session.app.initCmds[2], "AT+VCID=1");
  EXPECT_STREQ(session.app.initCmds[3], "");
  EXPECT_STREQ(session.app.initCmds[4], "ATS0=0");
}

TEST_F(Settings, ScreeningKeysAreReadByTheSameRules) {
  struct Case {
    const char* what;
    std::string file;
    int32_t blockPrivate, blockUnavailable;
  } cases[] = {
      {"missing file", "", 0, 0},
      {"missing section", "[common]\r\ncom=1\r\n", 0, 0},
      {"both on, any letter case", "[Screening]\r\nBLOCKPRIVATE=1\r\nblockUnavailable = 1\r\n", 1,
       1},
      {"not a number reads 0", "[screening]\r\nblockprivate=yes\r\nblockunavailable=\r\n", 0,
       0},
      {"the 32-bit pattern", "[screening]\r\nblockprivate=4294967295\r\nblockunavailable=2x\r\n",
       -1, 2},
      {"in another section they are not ours",
       "[common]\r\nblockprivate=1\r\n[modem]\r\nblockunavailable=1\r\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSession(session);
    session.app.blockPrivate = 99;
    session.app.blockUnavailable = 99;
    unlink(Ini().c_str());
    if (!c.file.empty()) WriteIni(c.file);
    Load();
    EXPECT_EQ(session.app.blockPrivate, c.blockPrivate);
    EXPECT_EQ(session.app.blockUnavailable, c.blockUnavailable);
  }
}

// The screening keys appear only for someone who uses them: a key is written
// when the file has it already or its value is not 0, so a file that never
// had them keeps its bytes. (A file of a screening section alone gains the
// two other sections after it.)
TEST_F(Settings, ScreeningKeysAreWrittenOnlyWhenPresentOrSwitchedOn) {
  const std::string screening = "[screening]\r\n";
  struct Case {
    const char* what;
    const char* file;  // nullptr: no file yet
    int32_t blockPrivate, blockUnavailable;
    std::string expected;
  } cases[] = {
      {"fresh file, both off", nullptr, 0, 0, kFreshFile},
      {"fresh file, private on", nullptr, 1, 0, kFreshFile + screening + "blockprivate=1\r\n"},
      {"fresh file, unavailable on", nullptr, 0, -1,
       kFreshFile + screening + "blockunavailable=4294967295\r\n"},
      {"fresh file, both on", nullptr, 1, 1,
       kFreshFile + screening + "blockprivate=1\r\nblockunavailable=1\r\n"},
      {"switched off, still in the file", "[screening]\r\nblockunavailable=1\r\n", 0, 0,
       screening + "blockunavailable=0\r\n" + kFreshFile},
      {"an empty value is there", "[screening]\r\nblockprivate=\r\n", 0, 0,
       screening + "blockprivate=0\r\n" + kFreshFile},
      {"a section without the keys gains none", "[screening]\r\n; mine\r\n", 0, 0,
       screening + "; mine\r\n" + kFreshFile},
      {"switched on into the section", "[screening]\r\n\r\n[extra]\r\n", 0, 1,
       screening + "blockunavailable=1\r\n\r\n[extra]\r\n" + kFreshFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSession(session);
    unlink(Ini().c_str());
    if (c.file) WriteIni(c.file);
    Load();
    session.app.blockPrivate = c.blockPrivate;
    session.app.blockUnavailable = c.blockUnavailable;
    SaveSettings(&session);
    EXPECT_EQ(ReadFileBytes(Ini()), c.expected);
    // What was written reads back as it was set.
    ResetSession(session);
    Load();
    EXPECT_EQ(session.app.blockPrivate, c.blockPrivate);
    EXPECT_EQ(session.app.blockUnavailable, c.blockUnavailable);
  }
}

TEST_F(Settings, NegativeNumbersRoundTripAsTheirBitPattern) {
  WriteIni("[common]\r\ncom=-1\r\n");
  Load();
  EXPECT_EQ(session.app.comPort, -1);
  session.windowPlace.windowX = -1200;
  session.app.hang900 = INT32_MIN;
  SaveSettings(&session);
  std::string file = ReadFileBytes(Ini());
  EXPECT_EQ(file.rfind("[common]\r\ncom=4294967295\r\nwindowx=4294966096\r\n", 0), 0u) << file;
  EXPECT_NE(file.find("\r\nhang900=2147483648\r\n"), std::string::npos) << file;
  ResetSession(session);
  Load();
  EXPECT_EQ(session.app.comPort, -1);
  EXPECT_EQ(session.windowPlace.windowX, -1200);
  EXPECT_EQ(session.app.hang900, INT32_MIN);
}

TEST_F(Settings, ShutdownRewritesEveryKeyAndKeepsEverythingElse) {
  WriteIni(
      "; my modem needs ATZ first\r\n"
      "[common]\r\n"
      "com = 3\r\n"
      "\r\n"
      "[modem]\n"
      "initcmd4=\n"
      "[extra]\r\n"
      "mine=1\r\n");
  Load();
  EXPECT_EQ(session.app.comPort, 3);
  std::strcpy(session.app.answerCmd, "ATA");
  session.app.hang800 = 1;
  SaveSettings(&session);
  EXPECT_EQ(ReadFileBytes(Ini()),
            "; my modem needs ATZ first\r\n"
            "[common]\r\n"
            "com =3\r\n"
            "windowx=128\r\n"
            "windowy=96\r\n"
            "hang800=1\r\n"
            "hang900=0\r\n"
            "nameeqnmbr=0\r\n"
            "areacode=\r\n"
            "\r\n"
            "[modem]\n"
            "initcmd4=\n"
            "answer=ATA\r\n"
            "hangup=ATH0\r\n"
            "initcmd1=ATE0\r\n"
            "initcmd2=ATH0\r\n"
            "initcmd3=AT#CID=1\r\n"
            "initcmd5=\r\n"
            "[extra]\r\n"
            "mine=1\r\n");
}

// Files a person or another program may leave behind: each is read without a
// crash by the INI rules, and writing back keeps every line that is not one
// of our keys.
TEST_F(Settings, BadFilesAreReadAndKeptByTheRules) {
  const std::string longLine(50000, 'L');
  const std::string binary("\x00\x01\xff\x1b[2J\x7f", 8);
  struct Case {
    const char* what;
    std::string file;
    int32_t com;
    const char* answer;
    std::vector<std::string> kept;  // lines that must be in the output as they were
  } cases[] = {
      {"binary bytes", binary + "\r\n[common]\r\ncom=2" + binary + "\r\n" + binary + "=x\r\n", 2,
       "ATH1", {binary + "\r\n", binary + "=x\r\n"}},
      {"overlong lines", "[common]\r\n" + longLine + "\r\ncom=7\r\n[modem]\r\nanswer=" + longLine +
       "\r\n", 7, "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL",
       {longLine + "\r\n"}},
      {"no final line end", "[modem]\r\nanswer=ATA", 0, "ATA", {"[modem]\r\n"}},
      {"duplicate keys and sections",
       "[common]\r\ncom=1\r\ncom=2\r\n[modem]\r\nanswer=X\r\n[common]\r\ncom=3\r\n", 1, "X",
       {"com=2\r\n", "[common]\r\ncom=3\r\n"}},
      {"no sections at all", "com=4\r\nanswer=Y\r\njust text", 0, "ATH1",
       {"com=4\r\n", "answer=Y\r\n", "just text\r\n"}},
      {"LF only", "[common]\ncom=5\n;c\n", 5, "ATH1", {";c\n"}},
      {"NUL inside our key", std::string("[common]\r\ncom=6\0" "9\r\n", 18), 6, "ATH1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSession(session);
    WriteIni(c.file);
    Load();
    EXPECT_EQ(session.app.comPort, c.com);
    EXPECT_STREQ(session.app.answerCmd, c.answer);
    SaveSettings(&session);
    std::string out = ReadFileBytes(Ini());
    for (const std::string& line : c.kept) {
      EXPECT_NE(out.find(line), std::string::npos) << line.substr(0, 40);
    }
    // What was written reads back the same, whatever the file held.
    int32_t com = session.app.comPort;
    std::string answer = session.app.answerCmd;
    ResetSession(session);
    Load();
    EXPECT_EQ(session.app.comPort, com);
    EXPECT_EQ(std::string(session.app.answerCmd), answer);
  }
}

TEST_F(Settings, AFailedWriteLeavesTheOldFileSilently) {
  const std::string old = "[common]\r\ncom=3\r\n";
  WriteIni(old);
  Load();
  session.app.comPort = 9;
  struct Case {
    const char* what;
    void (*inject)(PlatSyscalls&);
  } cases[] = {
      {"full disk", [](PlatSyscalls& s) {
         s.write = [](int, const void*, size_t) -> ssize_t { errno = ENOSPC; return -1; };
       }},
      {"fsync fails", [](PlatSyscalls& s) {
         s.fsync = [](int) -> int { errno = EIO; return -1; };
       }},
      {"rename fails", [](PlatSyscalls& s) {
         s.rename = [](const char*, const char*) -> int { errno = EACCES; return -1; };
       }},
      // Made read-only by its owner: it is not updated.
      {"old file write-protected", [](PlatSyscalls& s) {
         s.open = [](const char* path, int flags, mode_t mode) -> int {
           if ((flags & O_ACCMODE) == O_WRONLY && !(flags & O_CREAT)) {
             errno = EACCES;
             return -1;
           }
           return ::open(path, flags, mode);
         };
       }},
      // The file is there but cannot be read: writing would lose its lines.
      {"old file unreadable", [](PlatSyscalls& s) {
         s.read = [](int, void*, size_t) -> ssize_t { errno = EIO; return -1; };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.inject(PlatSys());
    SaveSettings(&session);
    PlatSysReset();
    EXPECT_EQ(ReadFileBytes(Ini()), old);
    EXPECT_EQ(EntriesOf(dir.File("Vexor")), std::vector<std::string>{"vexor.ini"});
  }
  EXPECT_TRUE(ui.boxes.empty());
  // Once the disk is well again, the next shutdown writes.
  SaveSettings(&session);
  EXPECT_NE(ReadFileBytes(Ini()).find("com=9\r\n"), std::string::npos);
}

}  // namespace

namespace {

// text with its first from replaced by to.
std::string With(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A hand edit made while the program runs is the newest word on its key: a
// save writes what the run changed and keeps the rest of the file as it is
// on disk then. Each case starts from the file a first run wrote, reads it,
// lets the hand and then the run change something, saves twice (OK in
// Options, then the exit) and compares the file.
TEST_F(Settings, ASaveKeepsWhatTheHandChangedMeanwhile) {
  struct Case {
    const char* what;
    std::string hand;       // the file as edited while running ("": removed)
    void (*run)(Session&);  // what the run changes
    std::string expected;
  } cases[] = {
      {"a key the run left alone keeps the hand's value", With(kFreshFile, "hang800=0", "hang800=1"),
       [](Session& session) { session.windowPlace.windowX = 300; },
       With(With(kFreshFile, "hang800=0", "hang800=1"), "windowx=128", "windowx=300")},
      {"the run's own change wins on its key", With(kFreshFile, "com=0", "com=4"),
       [](Session& session) { session.app.comPort = 2; }, With(kFreshFile, "com=0", "com=2")},
      {"a hand's spelling of a key stays as typed",
       With(kFreshFile, "initcmd3=AT#CID=1", "initcmd3 = AT+VCID=1"), [](Session&) {},
       With(kFreshFile, "initcmd3=AT#CID=1", "initcmd3 = AT+VCID=1")},
      {"a screening key switched on by hand stays", kFreshFile + "[screening]\r\nblockprivate=1\r\n",
       [](Session& session) { session.app.hang900 = 1; },
       With(kFreshFile, "hang900=0", "hang900=1") + "[screening]\r\nblockprivate=1\r\n"},
      {"a key removed by hand comes back, as a missing key always does",
       With(kFreshFile, "hangup=ATH0\r\n", ""), [](Session&) {},
       With(With(kFreshFile, "hangup=ATH0\r\n", ""), "initcmd5=\r\n", "initcmd5=\r\nhangup=ATH0\r\n")},
      {"a file removed by hand is written whole again", "",
       [](Session& session) { session.app.hang800 = 1; },
       With(kFreshFile, "hang800=0", "hang800=1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSession(session);
    WriteIni(kFreshFile);
    Load();
    if (c.hand.empty()) {
      ASSERT_EQ(unlink(Ini().c_str()), 0);
    } else {
      WriteFileBytes(Ini(), c.hand);
    }
    c.run(session);
    SaveSettings(&session);
    EXPECT_EQ(ReadFileBytes(Ini()), c.expected);
    SaveSettings(&session);
    EXPECT_EQ(ReadFileBytes(Ini()), c.expected);
  }
}

// A save that changes nothing leaves the file alone, so the hand's edits
// never race a rewrite of the same bytes.
TEST_F(Settings, ASaveOfNothingNewDoesNotRewriteTheFile) {
  WriteIni(kFreshFile);
  Load();
  struct stat before {};
  ASSERT_EQ(stat(Ini().c_str(), &before), 0);
  SaveSettings(&session);
  struct stat after {};
  ASSERT_EQ(stat(Ini().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  session.windowPlace.windowY = 7;
  SaveSettings(&session);
  EXPECT_EQ(ReadFileBytes(Ini()), With(kFreshFile, "windowy=96", "windowy=7"));
}

// The caller-ID command the modem was found to need has a key of its own,
// there only once learned: written at once, read at the next start, and
// gone again once forgotten.
TEST_F(Settings, ALearnedCallerIdCommandIsKeptInAKeyOfItsOwn) {
  const std::string learned =
      With(kFreshFile, "initcmd5=\r\n", "initcmd5=\r\ncidcmd=AT+VCID=1\r\n");
  Load();  // no file yet
  EXPECT_STREQ(session.app.callerIdCmd, "");
  RememberCallerIdCommand(&session, "AT+VCID=1");
  EXPECT_EQ(ReadFileBytes(Ini()), learned);  // the fourteen keys come with it

  ResetSession(session);
  Load();
  EXPECT_STREQ(session.app.callerIdCmd, "AT+VCID=1");
  SaveSettings(&session);
  EXPECT_EQ(ReadFileBytes(Ini()), learned);

  ForgetCallerIdCommand(&session.app);
  EXPECT_STREQ(session.app.callerIdCmd, "");
  SaveSettings(&session);
  EXPECT_EQ(ReadFileBytes(Ini()), kFreshFile);
}

// A reload takes again, from the file as it is now, the keys that count
// without a restart; the port, the window's place and the learned command
// stay the run's. A save after it keeps what was reloaded.
TEST_F(Settings, AReloadTakesTheKeysThatCountWithoutARestart) {
  WriteIni(With(kFreshFile, "com=0", "com=1"));
  Load();
  RememberCallerIdCommand(&session, "AT+VCID=1");
  session.windowPlace.windowX = 40;  // moved, not saved yet

  std::string edited = ReadFileBytes(Ini());
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"windowy=96", "windowy=5"},
           {"hang800=0", "hang800=1"},
           {"hang900=0", "hang900=1"},
           {"nameeqnmbr=0", "nameeqnmbr=1"},
           {"com=1", "com=5"},
           {"areacode=", "areacode=/x/codes.txt"},
           {"answer=ATH1", "answer=ATA"},
           {"hangup=ATH0", "hangup=ATH"},
           {"cidcmd=AT+VCID=1", "cidcmd=AT%CCID=1"},
       }) {
    edited = With(edited, from, to);
  }
  edited += "[screening]\r\nblockprivate=1\r\nblockunavailable=1\r\n";
  WriteFileBytes(Ini(), edited);

  EXPECT_EQ(ReloadSettings(&session), 1);
  EXPECT_EQ(session.app.hang800, 1);
  EXPECT_EQ(session.app.hang900, 1);
  EXPECT_EQ(session.app.nameEqNumber, 1);
  EXPECT_STREQ(session.app.areaCodePath, "/x/codes.txt");
  EXPECT_STREQ(session.app.answerCmd, "ATA");
  EXPECT_STREQ(session.app.hangupCmd, "ATH");
  EXPECT_EQ(session.app.blockPrivate, 1);
  EXPECT_EQ(session.app.blockUnavailable, 1);
  EXPECT_EQ(session.app.comPort, 1);
  EXPECT_EQ(session.windowPlace.windowX, 40);
  EXPECT_EQ(session.windowPlace.windowY, 96);
  EXPECT_STREQ(session.app.callerIdCmd, "AT+VCID=1");
  EXPECT_EQ(ReadFileBytes(Ini()), edited);  // the init commands did not change

  SaveSettings(&session);
  EXPECT_EQ(ReadFileBytes(Ini()), With(edited, "windowx=128", "windowx=40"));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(Settings, AReloadOfNewInitCommandsForgetsTheLearnedCallerIdCommand) {
  WriteIni(kFreshFile);
  Load();
  RememberCallerIdCommand(&session, "AT+VCID=1");
  std::string edited = With(ReadFileBytes(Ini()), "initcmd1=ATE0", "initcmd1=ATZ");
  WriteFileBytes(Ini(), edited);
  EXPECT_EQ(ReloadSettings(&session), 1);
  EXPECT_STREQ(session.app.initCmds[0], "ATZ");
  EXPECT_STREQ(session.app.callerIdCmd, "");
  EXPECT_EQ(ReadFileBytes(Ini()), With(kFreshFile, "initcmd1=ATE0", "initcmd1=ATZ"));
}

TEST_F(Settings, AReloadOfAFileThatCannotBeReadKeepsEverySetting) {
  WriteIni(With(kFreshFile, "hang800=0", "hang800=1"));
  Load();
  WriteFileBytes(Ini(), With(kFreshFile, "answer=ATH1", "answer=ATA"));
  PlatSys().read = [](int, void*, size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(ReloadSettings(&session), 0);
  PlatSysReset();
  EXPECT_EQ(session.app.hang800, 1);
  EXPECT_STREQ(session.app.answerCmd, "ATH1");
}

// A unit's variables for one case, and the process's own back after it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

TEST_F(Settings, AServicesStateDirectoryIsTheDataFolderAsItIs) {
  setenv("APPDATA", dir.path().c_str(), 1);
  ASSERT_EQ(mkdir(dir.File("state").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.File("other").c_str(), 0700), 0);
  struct Case {
    std::string value;
    std::string folder;
  } cases[] = {
      {dir.File("state"), dir.File("state/")},
      {dir.File("state/"), dir.File("state/")},
      // A unit with two StateDirectory= lists both: the first is ours.
      {dir.File("state") + ":" + dir.File("other"), dir.File("state/")},
      // Only systemd sets it, always absolute: anything else is no unit's.
      {"state", dir.File("Vexor/")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ScopedEnv state("STATE_DIRECTORY", c.value);
    ResetSession(session);
    ASSERT_EQ(LoadSettings(&session), 1);
    EXPECT_EQ(std::string(session.app.dataFolder), c.folder);
  }
  // Nothing named Vexor was made inside the service's folder.
  EXPECT_TRUE(EntriesOf(dir.File("state")).empty());

  // The same checks as for any data folder: one others may change is refused.
  ASSERT_EQ(chmod(dir.File("state").c_str(), 0770), 0);
  ScopedEnv state("STATE_DIRECTORY", dir.File("state"));
  ResetSession(session);
  EXPECT_EQ(LoadSettings(&session), 0);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, FolderBox(dir.File("state"), EACCES));
}

TEST_F(Settings, TheLineIsWrittenOnlyOnceSetAndDefaultsToTheUnitsName) {
  struct Case {
    const char* unit;  // VEXOR_LINE, nullptr for none
    const char* line;
  } cases[] = {{nullptr, ""}, {"ttyUSB0", "ttyUSB0"}, {"bad/name", ""}, {".hidden", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit ? c.unit : "(none)");
    std::remove(Ini().c_str());
    std::unique_ptr<ScopedEnv> unit;
    if (c.unit) unit = std::make_unique<ScopedEnv>("VEXOR_LINE", c.unit);
    ResetSession(session);
    Load();
    EXPECT_STREQ(session.app.lineName, c.line);
    SaveSettings(&session);
    // The unit's name is a default: a fresh file keeps its fourteen keys.
    EXPECT_EQ(ReadFileBytes(Ini()), kFreshFile);
  }

  std::string why;
  EXPECT_EQ(SetSetting(&session, "line", "office", &why), SETTING_STORED);
  EXPECT_STREQ(session.app.lineName, "office");
  ASSERT_EQ(SaveSettings(&session), 1);
  EXPECT_EQ(ReadFileBytes(Ini()), kFreshFile + "[service]\r\nline=office\r\n");
  ResetSession(session);
  Load();
  EXPECT_STREQ(session.app.lineName, "office");
}

TEST_F(Settings, SetKeepsTheRulesOfOptionsAndSaysWhenAValueCounts) {
  Load();
  std::string long63(63, 'A');
  struct Case {
    const char* key;
    std::string value;
    SettingSetResult result;
    std::string why;  // the refusal, or the value get gives after it
  } cases[] = {
      {"com", "5", SETTING_AT_START, "5"},
      {"com", "5", SETTING_STORED, "5"},  // no change, nothing to restart for
      {"com", "10", SETTING_AT_START, "10"},
      {"com", "11", SETTING_REFUSED, "Invalid COM port number!"},
      {"com", "0", SETTING_REFUSED, "Invalid COM port number!"},
      {"com", "-1", SETTING_REFUSED, "Invalid COM port number!"},
      {"com", "0010", SETTING_REFUSED, "Invalid COM port number!"},
      {"com", "x", SETTING_REFUSED, "Invalid COM port number!"},
      {"com", "", SETTING_REFUSED, "COM port number must be specified!"},
      {"hang800", "1", SETTING_STORED, "1"},
      {"hang900", "1", SETTING_STORED, "1"},
      {"nameeqnmbr", "1", SETTING_STORED, "1"},
      {"hang800", "2", SETTING_REFUSED, "hang800 is 1 (on) or 0 (off)."},
      {"blockprivate", "1", SETTING_STORED, "1"},
      {"blockunavailable", "yes", SETTING_REFUSED, "blockunavailable is 1 (on) or 0 (off)."},
      {"answer", long63, SETTING_AT_START, long63},
      {"answer", long63 + "A", SETTING_REFUSED, "answer has at most 63 characters."},
      {"hangup", "ath0", SETTING_STORED, "ath0"},  // letter case alone is no change
      {"areacode", "/etc/vexor/areas.txt", SETTING_AT_START, "/etc/vexor/areas.txt"},
      {"areacode", std::string(260, 'a'), SETTING_REFUSED, "areacode has at most 259 characters."},
      {"initcmd4", "ATS0=0", SETTING_AT_START, "ATS0=0"},
      // Emptied as the boxes can be: no area-code file, a command left out.
      {"initcmd4", "", SETTING_AT_START, ""},
      {"areacode", "", SETTING_AT_START, ""},
      {"line", "", SETTING_REFUSED,
       "A line's name is 1 to 32 letters, digits, dots, dashes or underscores."},
      {"line", "a/b", SETTING_REFUSED,
       "A line's name is 1 to 32 letters, digits, dots, dashes or underscores."},
      {"windowx", "5", SETTING_UNKNOWN, ""},
      {"cidcmd", "AT+VCID=1", SETTING_UNKNOWN, ""},
      {"COM", "5", SETTING_UNKNOWN, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    std::string before;
    bool named = SettingValue(&session, c.key, &before);
    std::string why;
    EXPECT_EQ(SetSetting(&session, c.key, c.value, &why), c.result);
    std::string after;
    EXPECT_EQ(SettingValue(&session, c.key, &after), c.result != SETTING_UNKNOWN);
    if (c.result == SETTING_REFUSED) {
      EXPECT_EQ(why, c.why);
      EXPECT_EQ(after, before);  // nothing changed
    } else if (c.result != SETTING_UNKNOWN) {
      EXPECT_EQ(after, c.why);
    } else {
      EXPECT_FALSE(named);
    }
  }
  EXPECT_EQ(session.app.comPort, 10);
  EXPECT_EQ(session.app.blockPrivate, 1);
}

TEST_F(Settings, ANewInitCommandBySetForgetsTheLearnedCallerIdCommand) {
  Load();
  std::string why;
  RememberCallerIdCommand(&session, "AT+VCID=1");
  EXPECT_EQ(SetSetting(&session, "initcmd3", "at#cid=1", &why), SETTING_STORED);
  EXPECT_STREQ(session.app.callerIdCmd, "AT+VCID=1");
  EXPECT_EQ(SetSetting(&session, "initcmd3", "AT+VCID=1", &why), SETTING_AT_START);
  EXPECT_STREQ(session.app.callerIdCmd, "");
  ASSERT_EQ(SaveSettings(&session), 1);
  EXPECT_EQ(ReadFileBytes(Ini()).find("cidcmd"), std::string::npos);
}

TEST_F(Settings, AComPortSettingOfMinusOneReadsBackAsMinusOne) {
  WriteIni("[common]\r\ncom=4294967295\r\n");
  Load();
  std::string value;
  ASSERT_TRUE(SettingValue(&session, "com", &value));
  EXPECT_EQ(value, "-1");
}

}  // namespace
