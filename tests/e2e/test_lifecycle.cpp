// The program's life from a user's chair: the first start in an empty
// folder, finding the modem on COM1 or by searching the ports, and a second
// start while one runs online. Each case has folders, ports and simulators of
// its own, so CTest runs them side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <dirent.h>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/error.h"
#include "platform/feed_socket.h"
#include "support/program_test.h"

namespace {

const std::string kSeparator(65, '=');

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The texts from the first line equal to first up to the first line equal
// to last after it, both included; empty when either is missing.
std::vector<std::string> LogSlice(const std::vector<std::string>& texts, const std::string& first,
                                  const std::string& last) {
  auto from = std::find(texts.begin(), texts.end(), first);
  if (from == texts.end()) return {};
  auto to = std::find(from, texts.end(), last);
  if (to == texts.end()) return {};
  return std::vector<std::string>(from, to + 1);
}

// Every byte of the program log is a line "[MM/DD/YY HH:MM:SS] text" CR LF.
::testing::AssertionResult WellFormedLog(const std::string& bytes) {
  const std::string shape = "[99/99/99 99:99:99] ";
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    std::string line = bytes.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    bool good = end != std::string::npos && line.size() >= shape.size() + 2 &&
                line.compare(line.size() - 2, 2, "\r\n") == 0 &&
                line.find('\r') == line.size() - 2;
    for (size_t i = 0; good && i < shape.size(); i++) {
      good = shape[i] == '9' ? line[i] >= '0' && line[i] <= '9' : line[i] == shape[i];
    }
    if (!good) return ::testing::AssertionFailure() << "bad line: " << line;
    at = end + 1;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ProgramTest, FirstStartInAnEmptyFolderMakesItsFilesAndWritesTheFourteenKeys) {
  // Not even the "Vexor" folder exists.
  ASSERT_EQ(rmdir(run_.DataFolder().c_str()), 0);
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log() << run_.Errors();

  // The start makes the folder, its lock, the note of where the program's
  // sockets are and the program log; lists and settings wait for the
  // shutdown, the call log for a call.
  struct stat folder{};
  ASSERT_EQ(stat(run_.DataFolder().c_str(), &folder), 0);
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  // The call history's files come as its writer opens them, beside these.
  std::vector<std::string> entries = FolderEntries(run_.DataFolder());
  std::erase_if(entries, [](const std::string& name) { return name.rfind("history.sqlite", 0) == 0; });
  EXPECT_EQ(entries, (std::vector<std::string>{"vexor.lock", "vexor.where", "vexor_log.txt"}));
  EXPECT_EQ(run_.LogTexts(),
            (std::vector<std::string>{kSeparator, "Blocked numbers database not loaded",
                                      "Blocked names database not loaded",
                                      "Friends database not loaded", "Running Offline"}));
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();

  EXPECT_EQ(run_.Send({"DATE = 0321", "TIME = 1405", "NMBR = 9055550111", "NAME = PIZZA PLACE"}),
            0);
  ASSERT_TRUE(WaitUntil([&] { return !ReadFileBytes(run_.DataFile("call_log.txt")).empty(); },
                        10000))
      << run_.Log();
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")),
            CallLogFileLine("9055550111", "0321", "1405", "PIZZA PLACE"));

  EXPECT_EQ(run_.Stop(vexor), 0);
  // The lock file stays, so a start racing with this end locks the same file.
  EXPECT_EQ(FolderEntries(run_.DataFolder()),
            (std::vector<std::string>{"block_names.txt", "block_numbers.txt", "call_log.txt",
                                      "friend_numbers.txt", "history.sqlite", "vexor.ini",
                                      "vexor.lock", "vexor_log.txt"}));
  for (const char* list : {"block_numbers.txt", "block_names.txt", "friend_numbers.txt"}) {
    SCOPED_TRACE(list);
    EXPECT_TRUE(FileExists(run_.DataFile(list)));
    EXPECT_EQ(ReadFileBytes(run_.DataFile(list)), "");
  }
  std::string settings = ReadFileBytes(run_.DataFile("vexor.ini"));
  EXPECT_EQ(settings, FreshSettingsText(settings, "0"));
  std::string log = run_.Log();
  EXPECT_TRUE(WellFormedLog(log));
  EXPECT_EQ(run_.LogTexts().back(), "Program close message received.");
  EXPECT_EQ(log.find("Modem_"), std::string::npos);  // offline: no modem at all

  // The next start reads it all back and writes the same bytes again; the
  // window comes back where it was.
  vexor = run_.Start();
  ASSERT_TRUE(WaitUntil([&] { return run_.CountInLog("] Running Offline\r\n") == 2; }, 20000))
      << run_.Log() << run_.Errors();
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("vexor.ini")), settings);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")),
            CallLogFileLine("9055550111", "0321", "1405", "PIZZA PLACE"));
  EXPECT_EQ(run_.CountInLog("] " + kSeparator + "\r\n"), 2);
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();
}

TEST_F(ProgramTest, ADataFolderThatCannotBeMadeEndsTheStartAndWritesNothing) {
  std::string missing = dir_.File("missing");
  run_.SetEnv("APPDATA", missing);
  pid_t vexor = run_.Start();
  EXPECT_EQ(run_.WaitExit(vexor, 20000), FailedStartStatus());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"box: error Vexor: Could not create application "
                                              "data folder " +
                                              missing + "/Vexor, system return code 2"});
  EXPECT_FALSE(FileExists(missing));
  EXPECT_TRUE(FolderEntries(run_.DataFolder()).empty());
}

TEST_F(ProgramTest, ModemOnComOneIsInitialisedAndItsIdentificationShown) {
  ModemSim sim(dir_.path());
  ASSERT_TRUE(sim.Running());
  pid_t vexor;
  ASSERT_TRUE(StartOnline(sim, &vexor));
  // "ATI0" is sent without waiting; its reply comes as received lines.
  ASSERT_TRUE(WaitUntil([&] { return run_.LogIndex("OK") > run_.LogIndex("Running Online"); },
                        10000))
      << run_.Log();

  EXPECT_EQ(run_.LogTexts(),
            (std::vector<std::string>{kSeparator,
                                      "Modem_Open: Entry",
                                      "Modem_Open: Trying COM1",
                                      "TestSerialDevice: A modem has been detected.",
                                      "Modem_Open exit, return code 0",
                                      "Modem detected on COM1",
                                      "Blocked numbers database not loaded",
                                      "Blocked names database not loaded",
                                      "Friends database not loaded",
                                      "Running Online",
                                      "MODEMSIM caller-ID modem simulator",
                                      "Version 1.0, caller ID formats: DATE/TIME/NMBR/NAME",
                                      "OK"}));
  // On the wire: detection, the three default init commands in order, then
  // the identification request; the modem echoed until ATE0 took effect.
  EXPECT_EQ(HostLines(sim),
            (std::vector<std::string>{"AT", "ATE0", "ATH0", "AT#CID=1", "ATI0"}));
  std::vector<std::string> echoes;
  for (const SimRecord& r : sim.Find("echo")) echoes.push_back(r.text);
  EXPECT_EQ(echoes, (std::vector<std::string>{"AT", "ATE0"}));
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();

  EXPECT_EQ(run_.Stop(vexor), 0);
  // The close writes the traffic of the run, each direction in order.
  std::vector<std::string> texts = run_.LogTexts();
  std::vector<std::string> close =
      LogSlice(texts, "Modem_Close entered", "Modem_Close: processing complete");
  ASSERT_FALSE(close.empty()) << run_.Log();
  EXPECT_EQ(TraceStream(close, "Tx"), "ATx'0D'ATE0x'0D'ATH0x'0D'AT#CID=1x'0D'ATI0x'0D'");
  EXPECT_EQ(TraceStream(close, "Rx"),
            "ATx'0D'x'0D'x'0A'OKx'0D'x'0A'ATE0x'0D'x'0D'x'0A'OKx'0D'x'0A'x'0D'x'0A'OKx'0D'x'0A'"
            "x'0D'x'0A'OKx'0D'x'0A'x'0D'x'0A'MODEMSIM caller-ID modem simulatorx'0D'x'0A'"
            "x'0D'x'0A'Version 1.0, caller ID formats: DATE/TIME/NMBR/NAMEx'0D'x'0A'"
            "x'0D'x'0A'OKx'0D'x'0A'");
  EXPECT_EQ(texts.back(), "Modem_Close: processing complete");
  EXPECT_TRUE(WellFormedLog(run_.Log()));
  std::string settings = ReadFileBytes(run_.DataFile("vexor.ini"));
  EXPECT_EQ(settings, SettingsOverPortText(settings, "1"));
}

// The port search over ports that cannot be opened: quick, since only a port
// that opens and stays silent costs the two ten-second waits.
struct SearchCase {
  const char* name;
  int setting;
  std::vector<int> modems;  // ports with a simulator; every other one names nothing
  std::vector<int> tried;   // "Trying COM%d" in order
  int found;                // 0: none
  const char* saved;        // "com" as written at shutdown
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class PortSearchTest : public ProgramTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(PortSearchTest, TriesThePortsInOrderAndKeepsWhatItFound) {
  const SearchCase& c = GetParam();
  std::vector<std::unique_ptr<ModemSim>> sims;
  std::map<int, std::string> ports;
  for (int n : c.modems) {
    std::string folder = dir_.File("sim" + std::to_string(n));
    mkdir(folder.c_str(), 0700);
    sims.push_back(std::make_unique<ModemSim>(folder));
    ASSERT_TRUE(sims.back()->Running());
    ports[n] = sims.back()->Device();
  }
  run_.MapPorts(ports);
  run_.Settings(c.setting);
  pid_t vexor = run_.Start();
  // A set port without a modem is waited on; a search that found none runs
  // offline.
  const std::string running = c.found          ? "Running Online"
                              : c.setting > 0 ? "Waiting for the modem on COM" +
                                                    std::to_string(c.setting) + "."
                                              : "Running Offline";
  ASSERT_TRUE(run_.WaitForLog(running, 30000)) << run_.Log() << run_.Errors();

  std::vector<std::string> expected = {"Modem_Open: Entry"};
  for (int n : c.tried) {
    expected.push_back("Modem_Open: Trying COM" + std::to_string(n));
    if (n == c.found) {
      expected.push_back("TestSerialDevice: A modem has been detected.");
    } else {
      expected.push_back("OpenSerialPort: CreateFile failed for COM" + std::to_string(n) +
                         ", return code 2");
    }
  }
  expected.push_back(c.found ? "Modem_Open exit, return code 0" : "Modem_Open exit, return code 3");
  EXPECT_EQ(LogSlice(run_.LogTexts(), "Modem_Open: Entry", expected.back()), expected)
      << run_.Log();
  if (c.found) {
    EXPECT_GE(run_.LogIndex("Modem detected on COM" + std::to_string(c.found)), 0);
    EXPECT_TRUE(Boxes().empty()) << run_.Errors();
  } else {
    EXPECT_EQ(Boxes(), std::vector<std::string>{"box: error Vexor: No modem detected."});
  }
  // Only the modem that was found heard anything.
  for (size_t i = 0; i < c.modems.size(); i++) {
    SCOPED_TRACE("COM" + std::to_string(c.modems[i]));
    if (c.modems[i] == c.found) {
      EXPECT_TRUE(sims[i]->WaitFor("host", "ATI0", 5000));
    } else {
      EXPECT_EQ(sims[i]->Count("host"), 0);
    }
  }

  EXPECT_EQ(run_.Stop(vexor), 0);
  std::string settings = ReadFileBytes(run_.DataFile("vexor.ini"));
  EXPECT_EQ(settings, SettingsOverPortText(settings, c.saved));
}

INSTANTIATE_TEST_SUITE_P(
    Ports, PortSearchTest,
    ::testing::Values(
        SearchCase{"MinusOneBeginsAtComTwo", -1, {1, 2}, {2}, 2, "2"},
        SearchCase{"MinusTwoBeginsAtComOne", -2, {1, 2}, {1}, 1, "1"},
        SearchCase{"SearchPastEveryPortFindsNone", -1, {1}, {2, 3, 4, 5, 6, 7, 8, 9, 10}, 0,
                   "4294967295"},
        SearchCase{"OnePortIsTheOnlyOneTried", 5, {6}, {5}, 0, "5"}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, SearchPassesOverPortsThatAreNoModemAndStoresThePortFound) {
  // COM1: a modem the search never looks at; COM2: nothing; COM3: a plain
  // file; COM4: a path that does not exist; COM5: a terminal that never
  // answers; COM6: the modem; COM7: a modem after the one found.
  std::string first = dir_.File("first"), found = dir_.File("found"), after = dir_.File("after");
  for (const std::string& f : {first, found, after}) mkdir(f.c_str(), 0700);
  ModemSim skipped(first), modem(found), later(after);
  ASSERT_TRUE(skipped.Running() && modem.Running() && later.Running());
  PtyPair mute;
  ASSERT_TRUE(mute.Ok());
  WriteFileBytes(dir_.File("plain-file"), "not a terminal\n");
  run_.MapPorts({{1, skipped.Device()},
                 {3, dir_.File("plain-file")},
                 {4, dir_.File("no-such-device")},
                 {5, mute.Device()},
                 {6, modem.Device()},
                 {7, later.Device()}});
  run_.Settings(-1);
  long long started = SteadyNowMs();
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Online", 40000)) << run_.Log() << run_.Errors();

  EXPECT_EQ(LogSlice(run_.LogTexts(), "Modem_Open: Entry", "Modem_Open exit, return code 0"),
            (std::vector<std::string>{"Modem_Open: Entry",
                                      "Modem_Open: Trying COM2",
                                      "OpenSerialPort: CreateFile failed for COM2, return code 2",
                                      "Modem_Open: Trying COM3",
                                      "OpenSerialPort: GetCommState failed for COM3, return code 25",
                                      "Modem_Open: Trying COM4",
                                      "OpenSerialPort: CreateFile failed for COM4, return code 2",
                                      "Modem_Open: Trying COM5",
                                      "ModemCmdRsp: Timed out waiting for OK response",
                                      "ModemCmdRsp: Timed out waiting for OK response",
                                      "TraceTableDump: Tx = ATx'0D'ATx'0D'",
                                      "Modem_Open: Trying COM6",
                                      "TestSerialDevice: A modem has been detected.",
                                      "Modem_Open exit, return code 0"}))
      << run_.Log();
  EXPECT_GE(run_.LogIndex("Modem detected on COM6"), 0);
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();
  // The silent terminal got "AT" twice, about ten seconds apart, and was
  // then left; the modem's first "AT" came after both waits.
  EXPECT_EQ(mute.Receive(1000), "AT\rAT\r");
  EXPECT_GE(modem.Find("host", "AT").at(0).ms - started, 19500);
  ASSERT_TRUE(modem.WaitFor("host", "ATI0", 5000));
  EXPECT_EQ(HostLines(modem),
            (std::vector<std::string>{"AT", "ATE0", "ATH0", "AT#CID=1", "ATI0"}));
  EXPECT_EQ(skipped.Count("host"), 0);
  EXPECT_EQ(later.Count("host"), 0);

  EXPECT_EQ(run_.Stop(vexor), 0);
  // The search setting gives way to the port found.
  std::string settings = ReadFileBytes(run_.DataFile("vexor.ini"));
  EXPECT_EQ(settings, SettingsOverPortText(settings, "6"));
}

TEST_F(ProgramTest, SecondStartWhileOnlineLeavesThePortAndTheCallsToTheFirst) {
  ModemSim sim(dir_.path());
  Lists();
  pid_t first;
  ASSERT_TRUE(StartOnline(sim, &first));
  ASSERT_TRUE(sim.WaitFor("host", "ATI0", 5000));
  int sent = sim.Count("host");

  pid_t second = run_.Start();
  EXPECT_EQ(run_.WaitExit(second, 10000), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"box: none Vexor: Vexor already running."});
  // The second never reached the port, the log or the settings.
  EXPECT_EQ(sim.Count("host"), sent);
  EXPECT_EQ(run_.CountInLog("] " + kSeparator + "\r\n"), 1);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("vexor.ini")), "[common]\r\ncom=1\r\n");

  // The first still screens what the modem brings.
  sim.Command("set date 0321");
  sim.Command("set time 1405");
  EXPECT_EQ(sim.Command("ring 6135550199 SPAM CALLER").rfind("ok", 0), 0u);
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 15000)) << run_.Log();
  EXPECT_GE(run_.LogIndex("Blocked Number: SPAM CALLER"), 0);
  EXPECT_EQ(run_.Stop(first), 0);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")),
            CallLogFileLine("6135550199", "0321", "1405", "SPAM CALLER"));
}

TEST_F(ProgramTest, CloseSignalDuringStartUpEndsOnceTheWindowIsUp) {
  // The test is the modem, so the signal comes while the start waits for a
  // reply.
  PtyPair modem;
  ASSERT_TRUE(modem.Ok());
  run_.MapPorts({{1, modem.Device()}});
  run_.Settings(1);
  pid_t vexor = run_.Start();
  std::vector<std::string> commands;
  std::string pending;
  long long deadline = SteadyNowMs() + 20000;
  while (commands.size() < 4 && SteadyNowMs() < deadline) {
    pending += modem.Receive(200);
    size_t end;
    while ((end = pending.find('\r')) != std::string::npos) {
      commands.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
      if (commands.size() == 1) {
        ASSERT_EQ(kill(vexor, SIGTERM), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      modem.Send("\r\nOK\r\n");
    }
  }
  EXPECT_EQ(commands, (std::vector<std::string>{"AT", "ATE0", "ATH0", "AT#CID=1"}));

  // The start goes on to its end, the window asks for the identification
  // and then closes as its close box would.
  EXPECT_EQ(modem.Receive(10000), "ATI0\r");
  EXPECT_EQ(run_.WaitExit(vexor, 20000), 0);
  std::vector<std::string> texts = run_.LogTexts();
  EXPECT_EQ(LogSlice(texts, "Running Online", "Modem_Close entered"),
            (std::vector<std::string>{"Running Online", "Program close message received.",
                                      "Modem_Close entered"}))
      << run_.Log();
  std::string settings = ReadFileBytes(run_.DataFile("vexor.ini"));
  EXPECT_EQ(settings, SettingsOverPortText(settings, "1"));
  for (const char* list : {"block_numbers.txt", "block_names.txt", "friend_numbers.txt"}) {
    EXPECT_TRUE(FileExists(run_.DataFile(list))) << list;
  }
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();
}

TEST_F(ProgramTest, StartAfterAKilledRunTakesOverItsSocketAndLock) {
  Lists();
  pid_t killed = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log() << run_.Errors();
  EXPECT_EQ(run_.Stop(killed, SIGKILL), 128 + SIGKILL);
  // What the killed run left behind: its socket file, and nothing saved.
  EXPECT_TRUE(FileExists(run_.RuntimeFolder() + "/vexor.sock"));
  EXPECT_FALSE(FileExists(run_.DataFile("vexor.ini")));

  pid_t vexor = run_.Start();
  ASSERT_TRUE(WaitUntil([&] { return run_.CountInLog("] Running Offline\r\n") == 2; }, 20000))
      << run_.Log() << run_.Errors();
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();
  EXPECT_EQ(run_.Send({"DATE = 0321", "TIME = 1405", "NMBR = 4165550100", "NAME = MOM"}), 0);
  ASSERT_TRUE(run_.WaitForLog("] Friend:  MOM\r\n", 10000)) << run_.Log();
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")),
            CallLogFileLine("4165550100", "0321", "1405", "MOM"));
  std::string settings = ReadFileBytes(run_.DataFile("vexor.ini"));
  EXPECT_EQ(settings, FreshSettingsText(settings, "0"));
  EXPECT_FALSE(FileExists(run_.RuntimeFolder() + "/vexor.sock"));
}

TEST_F(ProgramTest, StartMovesFullLogsAsideBeforeItsFirstLine) {
  // Exactly at the limits: 256 and 128 thousand bytes; older backups go.
  std::string program(256000, 'p'), calls(128000, 'c');
  run_.WriteData("vexor_log.txt", program);
  run_.WriteData("call_log.txt", calls);
  run_.WriteData("vexor_log.txt.backup", "old program log\r\n");
  run_.WriteData("call_log.txt.backup", "old call log\r\n");
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log() << run_.Errors();
  EXPECT_EQ(ReadFileBytes(run_.DataFile("vexor_log.txt.backup")), program);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt.backup")), calls);
  EXPECT_EQ(run_.LogTexts().front(), kSeparator);
  EXPECT_FALSE(FileExists(run_.DataFile("call_log.txt")));
  EXPECT_EQ(run_.Send({"DATE = 0321", "TIME = 1405", "NMBR = 9055550111"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return FileExists(run_.DataFile("call_log.txt")); }, 10000));
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")),
            CallLogFileLine("9055550111", "0321", "1405", ""));
  EXPECT_TRUE(WellFormedLog(run_.Log()));

  // One byte short of the limit stays where it is at the start; the run's
  // first line, the separator, brings it to the limit, and the same rule
  // moves it aside with that line while running.
  std::string grown = run_.Log();
  std::string shortOfIt = grown + std::string(255999 - grown.size(), 'q');
  run_.WriteData("vexor_log.txt", shortOfIt);
  vexor = run_.Start();
  ASSERT_TRUE(WaitUntil(
      [&] {
        return ReadFileBytes(run_.DataFile("vexor_log.txt.backup")) != program &&
               run_.CountInLog("] Running Offline\r\n") == 1;
      },
      20000))
      << run_.Log();
  EXPECT_EQ(run_.Stop(vexor), 0);
  std::string moved = ReadFileBytes(run_.DataFile("vexor_log.txt.backup"));
  ASSERT_GT(moved.size(), shortOfIt.size());
  EXPECT_EQ(moved.compare(0, shortOfIt.size(), shortOfIt), 0);
  EXPECT_EQ(moved.substr(shortOfIt.size() + 20), kSeparator + "\r\n");
  EXPECT_TRUE(WellFormedLog(run_.Log()));
}

// A program that has said it runs takes lines from other programs: a
// script that waits for "Running Offline" and then sends is not told that no
// Vexor runs.
TEST_F(ProgramTest, LinesAreTakenAsSoonAsTheProgramSaysItRuns) {
  setenv("XDG_RUNTIME_DIR", run_.RuntimeFolder().c_str(), 1);
  for (int start = 0; start < 5; start++) {
    SCOPED_TRACE("start " + std::to_string(start));
    pid_t vexor = run_.Start();
    std::string running = "] Running Offline\r\n";
    long long deadline = SteadyNowMs() + 20000;
    while (run_.CountInLog(running) <= start && SteadyNowMs() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    int fd = FeedConnect();
    EXPECT_GE(fd, 0) << "errno " << PlatLastError();
    if (fd >= 0) {
      std::string line = "READY " + std::to_string(start) + "\n";
      EXPECT_TRUE(FeedSendAll(fd, line.data(), line.size(), 5000));
      EXPECT_EQ(FeedAwaitClose(fd, 15000), 1);
      close(fd);
      EXPECT_TRUE(run_.WaitForLog("] READY " + std::to_string(start) + "\r\n", 10000));
    }
    EXPECT_EQ(run_.Stop(vexor), 0);
  }
  unsetenv("XDG_RUNTIME_DIR");
}

// vexor-send ends once its lines are queued; a close right after must not
// lose them: each call is logged, screened and written to the call log
// before the program ends. A blocked call taken at the close is not
// answered, since no hang-up would follow; one a tick took before it is.
TEST_F(ProgramTest, LinesSentRightBeforeACloseAreTaken) {
  Lists();
  ModemSim sim(dir_.path());
  pid_t vexor = -1;
  ASSERT_TRUE(StartOnlineIdentified(sim, &vexor));
  EXPECT_EQ(run_.Send({"DATE = 0321", "TIME = 1401", "NMBR = 4165550100", "NAME = MOM"}), 0);
  EXPECT_EQ(run_.Send({"DATE = 0321", "TIME = 1402", "NMBR = 9055550111", "NAME = PIZZA"}), 0);
  EXPECT_EQ(run_.Send({"DATE = 0321", "TIME = 1403", "NMBR = 6135550199", "NAME = JOHN DOE"}), 0);
  EXPECT_EQ(run_.Stop(vexor), 0);

  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")),
            CallLogFileLine("4165550100", "0321", "1401", "MOM") +
                CallLogFileLine("9055550111", "0321", "1402", "PIZZA") +
                CallLogFileLine("6135550199", "0321", "1403", "JOHN DOE"));
  std::vector<std::string> texts = run_.LogTexts();
  std::vector<std::string> last = LogSlice(texts, "TIME = 1403", "Blocked Number: SPAM CALLER");
  EXPECT_EQ(last, (std::vector<std::string>{"TIME = 1403", "NMBR = 6135550199", "NAME = JOHN DOE",
                                            "Blocked Number: SPAM CALLER"}))
      << run_.Log();
  EXPECT_GE(run_.LogIndex("Friend:  MOM"), 0);
  int answered = run_.CountInLog("] Answering phone...\r\n");
  EXPECT_EQ(answered + run_.CountInLog("] Closing, call not answered.\r\n"), 1) << run_.Log();
  EXPECT_EQ(sim.Count("host", "ATH1"), answered);
  EXPECT_LT(run_.LogIndex("Blocked Number: SPAM CALLER"), run_.LogIndex("Modem_Close entered"));
}

}  // namespace
