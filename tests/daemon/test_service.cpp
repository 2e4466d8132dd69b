// vexord as systemd runs it for the whole machine and once per line: its
// folders from the unit ($STATE_DIRECTORY, $RUNTIME_DIRECTORY), its lines on
// the journal, and vexor-ctl's way to each instance and to their settings.
// The service folders live under VEXOR_SERVICE_ROOT in the case's folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/e2e_screening.h"
#include "support/program_test.h"

namespace {


// Every file below folder (relative names) with its bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().string().substr(folder.size() + 1);
    files[name] = ReadFileBytes(entry.path().string());
  }
  return files;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

// A line's unit: its folders as systemd makes them (state 0700, run-time
// 0750) and a vexord started with the variables the unit gives it.
class Instance {
 public:
  Instance(const std::string& root, const std::string& folder, const std::string& line)
      : line_(line),
        state_(root + "/var/lib/vexor/" + line),
        runtime_(root + "/run/vexor/" + line),
        sim_((std::filesystem::create_directories(folder), folder)),
        run_(folder) {
    std::filesystem::create_directories(state_);
    std::filesystem::create_directories(runtime_);
    chmod(state_.c_str(), 0700);
    chmod(runtime_.c_str(), 0750);
    run_.SetEnv("STATE_DIRECTORY", state_);
    run_.SetEnv("RUNTIME_DIRECTORY", runtime_);
    run_.SetEnv("VEXOR_LINE", line);
    run_.UnsetEnv("XDG_RUNTIME_DIR");
    run_.MapPorts({{1, sim_.Device()}});
    // What the unit's ExecStartPre writes into a fresh folder.
    WriteFileBytes(state_ + "/vexor.ini", "[common]\r\ncom=1\r\n");
  }

  ::testing::AssertionResult Start() {
    pid_ = run_.StartProgram("vexord");
    if (WaitForLog("] OK\r\n")) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << line_ << " not online\n" << Log() << run_.Errors();
  }
  int Stop() { return run_.Stop(pid_); }
  std::string Log() const { return ReadFileBytes(state_ + "/vexor_log.txt"); }
  bool WaitForLog(const std::string& text) const {
    return WaitUntil([&] { return Log().find(text) != std::string::npos; }, 30000);
  }

  const std::string line_;
  const std::string state_;
  const std::string runtime_;
  ModemSim sim_;
  VexorRun run_;
  pid_t pid_ = -1;
};

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() {
    admin_.SetEnv("VEXOR_SERVICE_ROOT", root_);
  }
  // vexor-ctl from a shell that runs no program of its own.
  int Ctl(const std::vector<std::string>& args, std::string* output) {
    return admin_.Ctl(args, output);
  }

  TempDir dir_;
  std::string root_ = dir_.File("root");
  VexorRun admin_{dir_.path()};
};

TEST_F(ServiceTest, TwoLinesScreenTheirOwnCallsAndKeepToTheirOwnFiles) {
  Instance one(root_, dir_.File("one"), "line1");
  Instance two(root_, dir_.File("two"), "line2");
  WriteFileBytes(one.state_ + "/block_numbers.txt", "6135550199  03/21/24  SPAM CALLER\r\n");
  WriteFileBytes(two.state_ + "/block_numbers.txt", "4165550100  03/21/24  TELEMARKETER\r\n");
  ASSERT_TRUE(one.Start());
  ASSERT_TRUE(two.Start());
  EXPECT_NE(one.Log().find("] Line: line1\r\n"), std::string::npos) << one.Log();
  EXPECT_NE(two.Log().find("] Line: line2\r\n"), std::string::npos) << two.Log();

  // Each line's caller is blocked on its own line by its own list; the
  // other line's blocked number rings through.
  for (Instance* line : {&one, &two}) ASSERT_EQ(line->sim_.Command("set rings 1"), "ok");
  ASSERT_EQ(one.sim_.Command("ring 6135550199 SPAM CALLER").rfind("ok", 0), 0u);
  ASSERT_EQ(two.sim_.Command("ring 6135550199 SPAM CALLER").rfind("ok", 0), 0u);
  ASSERT_TRUE(one.WaitForLog("Hanging up.")) << one.Log();
  ASSERT_TRUE(two.WaitForLog("SPAM CALLER")) << two.Log();
  ASSERT_EQ(two.sim_.Command("ring 4165550100 TELEMARKETER").rfind("ok", 0), 0u);
  ASSERT_TRUE(two.WaitForLog("Hanging up.")) << two.Log();
  EXPECT_EQ(one.sim_.Count("hook", "off"), 1);
  EXPECT_EQ(two.sim_.Count("hook", "off"), 1);

  // vexor-ctl reaches each by its name, and lists both.
  std::string output;
  EXPECT_EQ(Ctl({"--line", "line1", "status"}, &output), 0);
  EXPECT_EQ(output, "vexord (line line1) on " + one.runtime_ +
                        ": Running Online on COM1, 1 call this run, modem ok, line line1\n");
  EXPECT_EQ(Ctl({"--line", "line2", "status"}, &output), 0);
  EXPECT_EQ(output, "vexord (line line2) on " + two.runtime_ +
                        ": Running Online on COM1, 2 calls this run, modem ok, line line2\n");
  EXPECT_EQ(Ctl({"status"}, &output), 0);
  EXPECT_EQ(output, "vexord (line line1) on " + one.runtime_ +
                        ": Running Online on COM1, 1 call this run, modem ok, line line1\n"
                        "vexord (line line2) on " + two.runtime_ +
                        ": Running Online on COM1, 2 calls this run, modem ok, line line2\n");
  EXPECT_EQ(Ctl({"--line", "line3", "status"}, &output), 1);
  EXPECT_EQ(output, "Vexor is not running.\n");
  EXPECT_EQ(Ctl({"--line", "../line1", "status"}, &output), 2);

  EXPECT_EQ(one.Stop(), 0);
  EXPECT_EQ(two.Stop(), 0);

  // The same files in each folder, each with its own calls only, and
  // nothing of either anywhere else.
  std::map<std::string, std::string> first = Contents(one.state_);
  std::map<std::string, std::string> second = Contents(two.state_);
  EXPECT_EQ(Names(first), Names(second));
  EXPECT_NE(first["call_log.txt"].find("6135550199"), std::string::npos);
  EXPECT_EQ(first["call_log.txt"].find("4165550100"), std::string::npos);
  EXPECT_NE(second["call_log.txt"].find("4165550100"), std::string::npos);
  EXPECT_EQ(first["block_numbers.txt"], "6135550199  03/21/24  SPAM CALLER\r\n");
  EXPECT_EQ(second["block_numbers.txt"], "4165550100  03/21/24  TELEMARKETER\r\n");
  EXPECT_EQ(first["vexor_log.txt"].find("line2"), std::string::npos);
  EXPECT_EQ(second["vexor_log.txt"].find("line1"), std::string::npos);
  EXPECT_EQ(Names(Contents(one.runtime_)), Names(Contents(two.runtime_)));
  EXPECT_TRUE(Contents(one.run_.DataFolder()).empty());
  EXPECT_TRUE(Contents(two.run_.DataFolder()).empty());
  // The admin's own folder: the locks of its status, nothing else.
  std::vector<std::string> locks = {"vexor-ctl.lock", "vexor.lock"};
  EXPECT_EQ(Names(Contents(admin_.DataFolder())), locks);
  // The settings keep the file's own lines; the line's name comes from the
  // unit and is not written.
  EXPECT_EQ(first["vexor.ini"].find("[service]"), std::string::npos);

  // Each line's history names the line on every call.
  for (Instance* line : {&one, &two}) {
    ASSERT_EQ(Ctl({"--line", line->line_, "calls", "--csv"}, &output), 0);
    std::vector<std::string> rows = OutputLines(output);
    ASSERT_EQ(rows.size(), line == &one ? 2u : 3u) << output;
    for (size_t i = 1; i < rows.size(); i++) {
      EXPECT_NE(rows[i].find("," + line->line_ + ","), std::string::npos) << rows[i];
    }
  }
}

// Lists shared as the README shows: each line's list files links to one
// copy. A change made through one line is written through its link, and the
// other line takes it before its next call.
TEST_F(ServiceTest, LinesWithSharedListsBlockByTheOneCopy) {
  Instance one(root_, dir_.File("one"), "line1");
  Instance two(root_, dir_.File("two"), "line2");
  std::string lists = root_ + "/var/lib/vexor/lists";
  std::filesystem::create_directories(lists);
  chmod(lists.c_str(), 0700);
  const char* files[] = {"block_numbers.txt", "block_names.txt", "friend_numbers.txt"};
  for (const char* file : files) {
    WriteFileBytes(lists + "/" + file, "");
    for (Instance* line : {&one, &two}) {
      std::filesystem::create_symlink(std::string("../lists/") + file, line->state_ + "/" + file);
    }
  }
  ASSERT_TRUE(one.Start());
  ASSERT_TRUE(two.Start());

  std::string output;
  EXPECT_EQ(Ctl({"--line", "line1", "block", "6135550199", "SPAM CALLER"}, &output), 0) << output;
  ASSERT_EQ(two.sim_.Command("set rings 1"), "ok");
  ASSERT_EQ(two.sim_.Command("ring 6135550199 JOHN DOE").rfind("ok", 0), 0u);
  ASSERT_TRUE(two.WaitForLog("Hanging up.")) << two.Log();
  EXPECT_NE(two.Log().find("Blocked Number: SPAM CALLER"), std::string::npos) << two.Log();
  EXPECT_EQ(one.Stop(), 0);
  EXPECT_EQ(two.Stop(), 0);

  EXPECT_NE(ReadFileBytes(lists + "/block_numbers.txt").find("6135550199"), std::string::npos);
  for (Instance* line : {&one, &two}) {
    for (const char* file : files) {
      EXPECT_TRUE(std::filesystem::is_symlink(line->state_ + "/" + file)) << line->line_ << file;
    }
  }
}

// get and set through a running instance, named by --line; a refusal
// changes nothing; a screening key counts from the next call.
TEST_F(ServiceTest, SetAndGetGoThroughTheRunningInstance) {
  Instance one(root_, dir_.File("one"), "line1");
  ASSERT_TRUE(one.Start());
  std::string label = "vexor-ctl: vexord (line line1) on " + one.runtime_ + "\n";
  std::string output;
  EXPECT_EQ(Ctl({"--line", "line1", "set", "blockprivate", "1"}, &output), 0);
  EXPECT_EQ(output, label + "blockprivate=1 stored.\n");
  EXPECT_EQ(Ctl({"--line", "line1", "get", "blockprivate"}, &output), 0);
  EXPECT_EQ(output, label + "1\n");
  EXPECT_NE(ReadFileBytes(one.state_ + "/vexor.ini").find("[screening]\r\nblockprivate=1\r\n"),
            std::string::npos);
  EXPECT_EQ(Ctl({"--line", "line1", "set", "com", "3"}, &output), 0);
  EXPECT_EQ(output, label + "com=3 stored; it takes effect at the next start.\n");
  // Until then the status names the port the modem is on.
  EXPECT_EQ(Ctl({"--line", "line1", "status"}, &output), 0);
  EXPECT_EQ(output, "vexord (line line1) on " + one.runtime_ +
                        ": Running Online on COM1, 0 calls this run, modem ok, line line1\n");
  std::string before = ReadFileBytes(one.state_ + "/vexor.ini");
  EXPECT_EQ(Ctl({"--line", "line1", "set", "com", "11"}, &output), 1);
  EXPECT_EQ(output, label + "Invalid COM port number!\n");
  EXPECT_EQ(Ctl({"--line", "line1", "set", "windowx", "1"}, &output), 2);
  EXPECT_EQ(ReadFileBytes(one.state_ + "/vexor.ini"), before);
  // What is read from its files is said to be its own as well.
  WriteFileBytes(one.state_ + "/friend_numbers.txt", "6135550123  03/21/24  MOM\r\n");
  EXPECT_EQ(Ctl({"--line", "line1", "list", "friends"}, &output), 0);
  EXPECT_EQ(output, label + "6135550123  03/21/24  MOM\n");

  ASSERT_EQ(one.sim_.Command("set rings 1"), "ok");
  ASSERT_EQ(one.sim_.Command("ring P").rfind("ok", 0), 0u);
  EXPECT_TRUE(one.WaitForLog("Hanging up.")) << one.Log();
  EXPECT_EQ(one.Stop(), 0);
  EXPECT_NE(one.Log().find("vexor-ctl set blockprivate 1: blockprivate=1 stored."),
            std::string::npos);
}

// With nothing running: the file under its lock, as an offline list edit.
TEST_F(ServiceTest, SetAndGetWithNoneRunningWriteTheFileAndKeepItsFourteenKeys) {
  VexorRun& run = admin_;
  std::string output;
  EXPECT_EQ(run.Ctl({"set", "com", "5"}, &output), 0);
  EXPECT_EQ(output, "com=5 stored; it takes effect at the next start.\n");
  std::string written = ReadFileBytes(run.DataFile("vexor.ini"));
  EXPECT_EQ(written, FreshSettingsText(written, "5"));
  EXPECT_EQ(run.Ctl({"get", "com"}, &output), 0);
  EXPECT_EQ(output, "5\n");
  EXPECT_EQ(run.Ctl({"set", "hang900", "on"}, &output), 1);
  EXPECT_EQ(output, "hang900 is 1 (on) or 0 (off).\n");
  EXPECT_EQ(run.Ctl({"get", "cidcmd"}, &output), 2);
  EXPECT_EQ(ReadFileBytes(run.DataFile("vexor.ini")), written);
  EXPECT_EQ(run.Ctl({"set", "line", "office"}, &output), 0);
  EXPECT_EQ(output, "line=office stored.\n");
  EXPECT_EQ(ReadFileBytes(run.DataFile("vexor.ini")), written + "[service]\r\nline=office\r\n");

  // A stopped line's own folder, edited as its unit's user would.
  Instance one(root_, dir_.File("one"), "line1");
  std::filesystem::remove_all(one.runtime_);  // gone with the service
  EXPECT_EQ(run.Ctl({"--line", "line1", "set", "initcmd4", "ATS0=0"}, &output), 0);
  EXPECT_EQ(output, "initcmd4=ATS0=0 stored; it takes effect at the next start.\n");
  std::string edited = ReadFileBytes(one.state_ + "/vexor.ini");
  std::string expected = SettingsOverPortText(edited, "1");
  size_t slot = expected.find("initcmd4=\r\n");
  ASSERT_NE(slot, std::string::npos);
  EXPECT_EQ(edited, expected.replace(slot, 11, "initcmd4=ATS0=0\r\n"));
  // And left out again: an empty value is a setting's like any other.
  EXPECT_EQ(run.Ctl({"--line", "line1", "set", "initcmd4", ""}, &output), 0);
  EXPECT_EQ(output, "initcmd4= stored; it takes effect at the next start.\n");
  EXPECT_EQ(ReadFileBytes(one.state_ + "/vexor.ini"), SettingsOverPortText(edited, "1"));
  edited = ReadFileBytes(one.state_ + "/vexor.ini");

  // A folder it may not use (here: open to others; for an admin: the
  // service user's) is left alone, and the refusal says who may change it.
  chmod(one.state_.c_str(), 0777);
  EXPECT_EQ(run.Ctl({"--line", "line1", "set", "initcmd4", "ATZ"}, &output), 1);
  EXPECT_NE(output.find("The data folder cannot be had. A stopped service's is changed as its "
                        "user: sudo -u vexor vexor-ctl ...\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(ReadFileBytes(one.state_ + "/vexor.ini"), edited);
}

// On the journal: priorities, and the journal's own time only.
TEST_F(ServiceTest, OnTheJournalLinesCarryTheirPriorityAndNoSecondTime) {
  ModemSim sim(dir_.path());
  VexorRun& run = admin_;
  run.WriteData("block_numbers.txt", "6135550199  03/21/24  SPAM CALLER\r\n");
  run.Settings(1);
  run.MapPorts({{1, sim.Device()}});
  WriteFileBytes(run.ErrorsPath(), "");
  struct stat st;
  ASSERT_EQ(stat(run.ErrorsPath().c_str(), &st), 0);
  run.SetEnv("JOURNAL_STREAM", std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
  pid_t vexord = run.StartProgram("vexord");
  ASSERT_TRUE(run.WaitForLog("] OK\r\n", 20000)) << run.Log() << run.Errors();
  ASSERT_EQ(sim.Command("set date 0321"), "ok");
  ASSERT_EQ(sim.Command("set time 1405"), "ok");
  ASSERT_EQ(sim.Command("set rings 1"), "ok");
  ASSERT_EQ(sim.Command("ring 6135550199 JOHN DOE").rfind("ok", 0), 0u);
  ASSERT_TRUE(run.WaitForLog("Hanging up.", 30000)) << run.Log();
  // A second start is refused with a box.
  pid_t second = run.StartProgram("vexord");
  EXPECT_EQ(run.WaitExit(second, 15000), 0);
  EXPECT_EQ(run.Stop(vexord), 0);

  std::vector<std::string> lines = OutputLines(run.Errors());
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.rfind("<6>", 0) == 0 || line.rfind("<3>", 0) == 0) << line;
    EXPECT_EQ(line.find("<6>["), std::string::npos) << line;
  }
  std::string call = CallLogLine("6135550199", "0321", "1405", "JOHN DOE");
  for (const std::string& expected :
       {std::string("<6>Modem detected on COM1"), std::string("<6>Blocked Number: SPAM CALLER"),
        std::string("<6>Hanging up."), "<6>" + call,
        std::string("<3>box: none Vexor: Vexor already running.")}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }

  // Output that goes anywhere else is as it always was.
  std::string other = dir_.File("elsewhere");
  WriteFileBytes(other, "");
  ASSERT_EQ(stat(other.c_str(), &st), 0);
  run.SetEnv("JOURNAL_STREAM", std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
  WriteFileBytes(run.ErrorsPath(), "");
  vexord = run.StartProgram("vexord");
  // The program log still holds the first run's lines, its modem's replies
  // to the call's commands among them: the line said once a run tells that
  // this run holds the lock.
  ASSERT_TRUE(run.WaitForLogCount("] Modem detected on COM1\r\n", 2, 20000)) << run.Log();
  second = run.StartProgram("vexord");
  EXPECT_EQ(run.WaitExit(second, 15000), 0);
  EXPECT_EQ(run.Stop(vexord), 0);
  lines = OutputLines(run.Errors());
  for (const std::string& expected :
       {std::string("box: none Vexor: Vexor already running.")}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << run.Errors();
  }
  EXPECT_EQ(run.Errors().find("<6>"), std::string::npos);
  EXPECT_NE(run.Errors().find("] Modem detected on COM1\n"), std::string::npos);
}

}  // namespace
