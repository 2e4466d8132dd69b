// vexor-ctl against each way the lists can be held: by a running vexord, by
// a running vexor (the window, when this build has it), and by nobody (the
// files under the lock). Every command and every refusal gives the same
// answer, exit code and file in each; changes from several vexor-ctl at once
// all arrive. No word with a control byte gets into a list, whoever sends it,
// and such bytes of the files are printed escaped.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/e2e_screening.h"
#include "support/program_test.h"

namespace {

// Runs the same vexor-ctl commands once per holder and compares output, exit codes and list files
// with one set of expectations. SetUp writes the starting lists and call log, then starts the
// holder named by the test parameter, or nothing for kNobody. Play sends the commands in order
// against that one state, and File reads a list back while the holder is still up. TearDown ends
// whatever was started.
enum Holder { kNobody, kDaemon, kWindow };

// Used as the suffix of each test's name, so it must give only letters, digits or underscores, and
// a different text per holder.
const char* HolderName(Holder h) {
  return h == kNobody ? "Nobody" : h == kDaemon ? "Vexord" : "Vexor";
}

bool HasFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Local date as in the list files, such as 03/21/24: eight characters and the terminator, well
// within the buffer.
std::string Today() {
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  char text[16];
  strftime(text, sizeof text, "%m/%d/%y", &local);
  return text;
}

// One raw request at the control socket in runtimeFolder, as any peer of
// this user may send it: what came back until the program closed (at most
// 10 s), "" when it could not connect.
std::string RawRequest(const std::string& runtimeFolder, const std::string& bytes) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s/vexor-ctl.sock",
                runtimeFolder.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return "";
  std::string got;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
    pollfd p{fd, POLLIN, 0};
    char chunk[256];
    ssize_t n;
    while (poll(&p, 1, 10000) > 0 && (n = read(fd, chunk, sizeof chunk)) > 0) {
      got.append(chunk, static_cast<size_t>(n));
    }
  }
  close(fd);
  return got;
}

// One command, its exit code and the whole output (standard output and
// error) it gives.
struct Step {
  std::vector<std::string> args;
  // 0 when the command was carried out, 1 when it was refused or nobody holds the lists for
  // status, 2 for wrong use.
  int code;
  std::string output;
};

class CtlTest : public ProgramTest, public ::testing::WithParamInterface<Holder> {
 protected:
  void SetUp() override {
    Lists();
    run_.WriteData("block_names.txt", "CARD SERVICES\r\n");
    // Oldest call first: the tests take the last line, 8005550123, as the newest.
    run_.WriteData("call_log.txt",
                   CallLogLine("9055550111", "0321", "1405", "PIZZA PLACE") + "\r\n" +
                       CallLogLine("8005550123", "0322", "0930", "ACME TRAVEL") + "\r\n");
    run_.Settings(0);
    if (GetParam() == kNobody) return;
    // A skip here leaves SetUp before anything is started, so the test body does not run and
    // TearDown finds pid_ still -1.
    if (GetParam() == kWindow && !HasFile(std::string(VEXOR_BINARY_DIR) + "/vexor")) {
      GTEST_SKIP() << "no window in this build";
    }
    pid_ = run_.StartProgram(GetParam() == kDaemon ? "vexord" : "vexor");
    // Commands must wait for this line; sent earlier, they could run before the chosen program is
    // ready to answer.
    ASSERT_TRUE(run_.WaitForLog("Running Offline", 30000)) << run_.Log() << run_.Errors();
  }
  void TearDown() override {
    if (pid_ > 0) {
      EXPECT_EQ(run_.Stop(pid_), 0);
    }
  }

  // Steps share one state, so a later step may rely on what an earlier one added or removed. A
  // mismatch does not stop the run, so one wrong step can make those after it fail too.
  void Play(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      std::string output;
      std::string shown;
      for (const std::string& a : step.args) shown += a + " ";
      EXPECT_EQ(run_.Ctl(step.args, &output), step.code) << shown << "\n" << output;
      EXPECT_EQ(output, step.output) << shown;
    }
  }

  // Raw bytes, so the CR LF line ends count in comparisons. The tests call it before TearDown, so
  // a change has to be on disk by the time its command has answered, not only at the holder's
  // exit.
  std::string File(const std::string& name) const { return ReadFileBytes(run_.DataFile(name)); }

  pid_t pid_ = -1;
};

TEST_P(CtlTest, AddsAsTheWindowsActionsWithTheirTexts) {
  std::string today = Today();
  Play({
      {{"block", "6135550123", "CARPET CO"}, 0, "6135550123 inserted on database.\n"},
      {{"block", "6135550123", "OTHER"}, 1, "6135550123 is already in the database.\n"},
      // A number the list has as its first entry's neighbour goes in order.
      {{"block", "2125550100", "NEW YORK"}, 0, "2125550100 inserted on database.\n"},
      {{"block", "61355501", "SHORT"}, 1, "The number must be 10 digits.\n"},
      {{"block", "61355501ab", "LETTERS"}, 1, "The number must be 10 digits.\n"},
      {{"block", "7055550100", "A NAME LONGER THAN16"}, 1, "A name has at most 16 characters.\n"},
      // Without a name: the newest call of the number, as a right click on it.
      {{"block", "8005550123"}, 0, "8005550123 inserted on database.\n"},
      {{"block", "7055550100"}, 1, "No call from 7055550100 in the call log; give a name.\n"},
      {{"friend", "9055550111", "PIZZA"}, 0, "9055550111 / PIZZA inserted on database.\n"},
      {{"friend", "4165550100", "MOM AGAIN"}, 1, "4165550100 is already in the database.\n"},
      {{"block-name", "WIRELESS*"}, 0, "WIRELESS* inserted on database.\n"},
      {{"block-name", "CARD SERVICES"}, 1, "CARD SERVICES is already in the database.\n"},
      {{"block-name", "**"}, 1, "Not a name to block: **\n"},
  });
  // The refused steps left no trace: 6135550123 keeps CARPET CO, not OTHER. 8005550123 was blocked
  // without a name, so its name and its day, 03/22, come from the logged call and not from today.
  EXPECT_EQ(File("block_numbers.txt"),
            "2125550100  " + today + "  NEW YORK\r\n"
            "6135550123  " + today + "  CARPET CO\r\n"
            "6135550199  03/21/24  SPAM CALLER\r\n"
            "8005550123  03/22/" + YearNow() + "  ACME TRAVEL\r\n");
  EXPECT_EQ(File("friend_numbers.txt"),
            "4165550100  03/21/24  MOM\r\n9055550111  " + today + "  PIZZA\r\n");
  EXPECT_EQ(File("block_names.txt"), "CARD SERVICES\r\nWIRELESS*\r\n");
}

TEST_P(CtlTest, RemovesAndWritesTheFileBackAtOnce) {
  Play({
      {{"unblock", "6135550199"}, 0, "6135550199 removed from database.\n"},
      {{"unblock", "6135550199"}, 1, "6135550199 is not in the database.\n"},
      {{"unblock", "613555"}, 1, "The number must be 10 digits.\n"},
      {{"unfriend", "4165550100"}, 0, "4165550100 removed from database.\n"},
      {{"unfriend", "4165550100"}, 1, "4165550100 is not in the database.\n"},
      {{"unblock-name", "card services"}, 1, "card services is not in the database.\n"},
      {{"unblock-name", "CARD SERVICES"}, 0, "CARD SERVICES removed from database.\n"},
  });
  // Each list started with a single entry, so removing it leaves no bytes at all, not even a line
  // end.
  EXPECT_EQ(File("block_numbers.txt"), "");
  EXPECT_EQ(File("friend_numbers.txt"), "");
  EXPECT_EQ(File("block_names.txt"), "");
  // Each change is in the program log with its answer, whoever made it.
  EXPECT_NE(run_.LogIndex("vexor-ctl unblock 6135550199: 6135550199 removed from database."), -1)
      << run_.Log();
  EXPECT_NE(run_.LogIndex("vexor-ctl unblock 6135550199: 6135550199 is not in the database."), -1);
  // What was removed no longer counts: the number is not already there.
  Play({{{"block", "6135550199", "BACK AGAIN"}, 0, "6135550199 inserted on database.\n"}});
}

TEST_P(CtlTest, ListsCallsStatusAndWrongUse) {
  std::string status = GetParam() == kNobody ? "Vexor is not running.\n"
                                             : "Running Offline, 0 calls this run, no modem\n";
  Play({
      {{"list", "numbers"}, 0, "6135550199  03/21/24  SPAM CALLER\n"},
      {{"list", "friends"}, 0, "4165550100  03/21/24  MOM\n"},
      {{"list", "names"}, 0, "CARD SERVICES\n"},
      {{"calls", "1"}, 0, CallLogLine("8005550123", "0322", "0930", "ACME TRAVEL") + "\n"},
      {{"calls"}, 0,
       CallLogLine("9055550111", "0321", "1405", "PIZZA PLACE") + "\n" +
           CallLogLine("8005550123", "0322", "0930", "ACME TRAVEL") + "\n"},
      {{"status"}, GetParam() == kNobody ? 1 : 0, status},
  });
  for (const std::vector<std::string>& wrong :
       std::vector<std::vector<std::string>>{{},
                                             {"unknown"},
                                             // asked by vexor-ctl itself, not offered
                                             {"folder"},
                                             {"list", "everything"},
                                             {"calls", "0"},
                                             {"friend", "4165550100"},
                                             {"block"},
                                             {"block", "6135550123", "A", "B"},
                                             {"block-name", "A\tB"},
                                             {"block-name", ""}}) {
    std::string output;
    EXPECT_EQ(run_.Ctl(wrong, &output), 2) << (wrong.empty() ? "" : wrong[0]) << output;
  }
}

// A word with a control byte could split an entry into two list lines (a
// CR), join two, or carry a terminal's escape: refused before anything runs,
// by vexor-ctl and by the program's server alike, with the same text.
TEST_P(CtlTest, AWordHoldingAControlByteIsRefused) {
  const std::string numbers = File("block_numbers.txt");
  const std::string names = File("block_names.txt");
  const std::string friends = File("friend_numbers.txt");
  struct Case {
    std::vector<std::string> args;
    std::string refusal;
  } cases[] = {
      {{"friend", "4165550120", "PAL\r4165550199"}, "Argument 3 holds the control byte 0x0d."},
      {{"block-name", "INJ\rECTED"}, "Argument 2 holds the control byte 0x0d."},
      {{"block", "6135550123", "EVIL\x1b[2J"}, "Argument 3 holds the control byte 0x1b."},
      {{"block-name", "RING\x07"}, "Argument 2 holds the control byte 0x07."},
      {{"block-name", "RUB\x7f"}, "Argument 2 holds the control byte 0x7f."},
      {{"unblock-name", "CARD\tSERVICES"}, "Argument 2 holds the control byte 0x09."},
      {{"friend", "4165550120\n", "PAL"}, "Argument 2 holds the control byte 0x0a."},
      {{"list\x1b", "names"}, "Argument 1 holds the control byte 0x1b."},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(run_.Ctl(c.args, &output), 2) << c.args[0] << output;
    EXPECT_EQ(output.substr(0, output.find('\n') + 1), "vexor-ctl: " + c.refusal + "\n")
        << c.args[0];
  }
  if (GetParam() != kNobody) {
    // What another peer of this user may send the server directly: a CR
    // that would split an entry in two, a NUL that would cut it, an escape,
    // each in one request line.
    struct Raw {
      std::string request;
      std::string answer;
    } raws[] = {
        {"friend\t4165550120\tPAL\r4165550199\n", "2 Argument 3 holds the control byte 0x0d.\n"},
        {"block-name\tINJ\rECTED\n", "2 Argument 2 holds the control byte 0x0d.\n"},
        {std::string("block\t6135550123\tNUL\0CUT\n", 25),
         "2 Argument 3 holds the control byte 0x00.\n"},
        {"block-name\tEVIL\x1b[2J\n", "2 Argument 2 holds the control byte 0x1b.\n"},
        {"unblock\x7f\t6135550199\n", "2 Argument 1 holds the control byte 0x7f.\n"},
    };
    for (const Raw& r : raws) EXPECT_EQ(RawRequest(run_.RuntimeFolder(), r.request), r.answer);
  }
  EXPECT_EQ(File("block_numbers.txt"), numbers);
  EXPECT_EQ(File("block_names.txt"), names);
  EXPECT_EQ(File("friend_numbers.txt"), friends);
  if (GetParam() == kNobody) return;
  // A CR right before the LF is the line's end, not a byte of the last word.
  EXPECT_EQ(RawRequest(run_.RuntimeFolder(), "friend\t4165550120\tPAL\r\n"),
            "0 4165550120 / PAL inserted on database.\n");
  EXPECT_EQ(File("friend_numbers.txt"), friends + "4165550120  " + Today() + "  PAL\r\n");
}

// The files keep a caller's bytes as they came; what vexor-ctl prints of
// them, and what vexord shows of a call, has each control byte escaped, so
// a name cannot clear the screen or retitle the terminal. A backslash and
// UTF-8 are printed as they are.
TEST_P(CtlTest, ControlBytesOfTheFilesArePrintedEscaped) {
  const std::string name = "G\xC3\x89RARD\x1b[2J";
  run_.WriteData("block_names.txt", "CARD SERVICES\r\nEVIL\x1b]0;OWNED\x07 \\x1b\r\n");
  run_.WriteData("call_log.txt", CallLogLine("9055550111", "0321", "1405", name) + "\r\n");
  Play({
      {{"list", "names"}, 0, "CARD SERVICES\nEVIL\\x1b]0;OWNED\\x07 \\x1b\n"},
      {{"calls", "1"}, 0, CallLogLine("9055550111", "0321", "1405", "G\xC3\x89RARD\\x1b[2J") + "\n"},
  });
  EXPECT_EQ(File("block_names.txt"), "CARD SERVICES\r\nEVIL\x1b]0;OWNED\x07 \\x1b\r\n");
  if (GetParam() != kDaemon) return;
  ASSERT_EQ(run_.Send({"DATE = 0321", "TIME = 1405", "NMBR = 9055550177", "NAME = " + name}), 0);
  std::string shown = "NAME = G\xC3\x89RARD\\x1b[2J";
  EXPECT_TRUE(WaitUntil([&] { return run_.Errors().find(shown) != std::string::npos; }, 10000))
      << run_.Errors();
  EXPECT_EQ(run_.Errors().find('\x1b'), std::string::npos) << run_.Errors();
  EXPECT_NE(File("call_log.txt").find("9055550177"), std::string::npos);
  EXPECT_NE(File("call_log.txt").find(name), std::string::npos);
}

// reload asks the running program to take its files again: a friend added
// to the file by hand is then one it can remove.
TEST_P(CtlTest, ReloadTakesTheFilesAgainInTheRunningProgram) {
  run_.WriteData("friend_numbers.txt",
                 File("friend_numbers.txt") + "9055550111  03/21/24  PAL\r\n");
  if (GetParam() == kNobody) {
    Play({{{"reload"}, 1, "Vexor is not running.\n"}});
    return;
  }
  Play({
      {{"reload"}, 0, "Settings and lists reloaded.\n"},
      {{"unfriend", "9055550111"}, 0, "9055550111 removed from database.\n"},
  });
  EXPECT_EQ(File("friend_numbers.txt"), "4165550100  03/21/24  MOM\r\n");
  EXPECT_NE(run_.LogIndex("vexor-ctl reload: Settings and lists reloaded."), -1) << run_.Log();
}

TEST_P(CtlTest, ChangesFromSeveralAtOnceAllArrive) {
  std::vector<pid_t> pids;
  // All twelve are started before any is waited for, so their changes overlap. The numbers run
  // from 7055550100 to 7055550111, and each process has its own output file.
  for (int i = 0; i < 12; i++) {
    char number[16];
    std::snprintf(number, sizeof number, "70555501%02d", i);
    pids.push_back(run_.StartCtl({"block", number, "CROWD"},
                                 dir_.File("crowd" + std::to_string(i) + ".txt")));
  }
  for (pid_t pid : pids) EXPECT_EQ(run_.WaitExit(pid, 60000), 0);
  std::string numbers = File("block_numbers.txt");
  for (int i = 0; i < 12; i++) {
    char number[16];
    // The two blanks are the gap that follows the number in the file, so the match ends exactly at
    // the tenth digit.
    std::snprintf(number, sizeof number, "70555501%02d  ", i);
    EXPECT_NE(numbers.find(number), std::string::npos) << number << "\n" << numbers;
  }
}

// Run where there is no data folder and no program runs, vexor-ctl says
// where it looked and makes nothing: a folder made there would hold only
// this one change, which no program would ever read.
class CtlWithoutDataFolderTest : public ProgramTest {};

TEST_F(CtlWithoutDataFolderTest, SaysWhereItLookedAndMakesNothing) {
  std::string empty = dir_.File("elsewhere");
  ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
  run_.UnsetEnv("APPDATA");
  run_.SetWorkingFolder(empty);
  std::string told = "No data folder at " + empty + "/Vexor/.\n";
  struct Case {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{"block", "3035550123", "X"}, told},
      {{"block-name", "WIRELESS*"}, told},
      {{"friend", "9055550111", "PIZZA"}, told},
      {{"unblock", "3035550123"}, told},
      {{"list", "numbers"}, told},
      {{"calls"}, told},
      {{"status"}, "Vexor is not running.\n"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(run_.Ctl(c.args, &output), 1) << c.args[0];
    EXPECT_EQ(output, c.output) << c.args[0];
  }
  EXPECT_FALSE(HasFile(empty + "/Vexor"));
  // APPDATA names where to look in its place.
  std::string appdata = dir_.File("appdata");
  ASSERT_EQ(mkdir(appdata.c_str(), 0700), 0);
  run_.SetEnv("APPDATA", appdata);
  std::string output;
  EXPECT_EQ(run_.Ctl({"block", "3035550123", "X"}, &output), 1);
  EXPECT_EQ(output, "No data folder at " + appdata + "/Vexor/.\n");
  EXPECT_FALSE(HasFile(appdata + "/Vexor"));
}

INSTANTIATE_TEST_SUITE_P(Holders, CtlTest, ::testing::Values(kNobody, kDaemon, kWindow),
                         [](const auto& info) { return std::string(HolderName(info.param)); });

}  // namespace
