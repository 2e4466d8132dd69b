// The whole program with its data folder on a small file system that runs
// full while it runs, fed calls by vexor-send: no line of either log is torn,
// no call is lost once room comes back, and each failure is told once.
// Skipped with a message where mounting is not allowed.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/program_test.h"
#include "support/small_disk.h"

namespace {

std::string Number(int i) {
  char number[16];
  std::snprintf(number, sizeof number, "90555501%02d", i);
  return number;
}

std::vector<std::string> Call(int i) {
  return {"DATE = 0321", "TIME = 1405", "NMBR = " + Number(i), "NAME = CALLER " + std::to_string(i)};
}

std::string CallLines(int from, int to) {
  std::string lines;
  for (int i = from; i <= to; i++) lines += CallLogFileLine(Number(i), "0321", "1405", "CALLER " + std::to_string(i));
  return lines;
}

size_t Occurrences(const std::string& bytes, const std::string& text) {
  size_t n = 0;
  for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) n++;
  return n;
}

// The program log's bytes from offset on hold exactly these message texts,
// each a whole line "[MM/DD/YY HH:MM:SS] text" CR LF.
::testing::AssertionResult WholeLines(const std::string& bytes, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& text : texts) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) return ::testing::AssertionFailure() << "missing: " << text;
    std::string line = bytes.substr(at, end - at);
    if (line.size() != 20 + text.size() || line[0] != '[' || line[18] != ']' ||
        line.compare(20, std::string::npos, text) != 0) {
      return ::testing::AssertionFailure() << "line " << line << " where " << text << " belongs";
    }
    at = end + 2;
  }
  if (at != bytes.size()) return ::testing::AssertionFailure() << "more: " << bytes.substr(at);
  return ::testing::AssertionSuccess();
}

TEST_F(ProgramTest, CallsOnAFullDiskAreWrittenInOrderOnceThereIsRoomAndToldOnce) {
  SmallDisk disk(run_.DataFolder(), 256);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Refusal();
  // The next call's line finds 20 bytes of room in the file's last page.
  const std::string earlier = TextLeavingRoom(1, 20);
  run_.WriteData("call_log.txt", earlier);
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log() << run_.Errors();
  // The program log keeps room of its own to tell what happens.
  ASSERT_TRUE(disk.Reserve(run_.DataFile("vexor_log.txt"), 64 * 1024));
  disk.Fill();

  const std::string path = run_.DataFile("call_log.txt");
  const std::string failing = "Error writing " + path + ", errno = 28; calls wait until it can be written";
  ASSERT_EQ(run_.Send(Call(1)), 0);
  ASSERT_TRUE(run_.WaitForLog(failing, 10000)) << run_.Log();
  for (int i = 2; i <= 3; i++) {
    ASSERT_EQ(run_.Send(Call(i)), 0);
    ASSERT_TRUE(run_.WaitForLog("NAME = CALLER " + std::to_string(i), 10000)) << run_.Log();
  }
  EXPECT_EQ(ReadFileBytes(path), earlier);  // not a byte of a torn line

  disk.Free();
  for (int i = 4; i <= 5; i++) ASSERT_EQ(run_.Send(Call(i)), 0);
  EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(path).size() >= earlier.size() + CallLines(1, 5).size(); }, 10000));
  EXPECT_EQ(ReadFileBytes(path), earlier + CallLines(1, 5));
  EXPECT_TRUE(run_.WaitForLog("] " + path + " written again\r\n", 10000)) << run_.Log();
  EXPECT_EQ(run_.CountInLog(failing), 1);

  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();
}

TEST_F(ProgramTest, AFullProgramLogIsToldOnStandardErrorAndKeepsItsLinesWhole) {
  SmallDisk disk(run_.DataFolder(), 256);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Refusal();
  run_.WriteData("call_log.txt", "");
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log() << run_.Errors();
  // This time the call log has room and the program log has 20 bytes left in
  // its last page (padded here between two of the program's appends).
  ASSERT_TRUE(disk.Reserve(run_.DataFile("call_log.txt"), 64 * 1024));
  // And so has the call history's journal, which would tell of its own.
  ASSERT_TRUE(WaitUntil([&] { return FileExists(run_.DataFile("history.sqlite-wal")); }, 10000));
  ASSERT_TRUE(disk.Reserve(run_.DataFile("history.sqlite-wal"), 96 * 1024));
  const std::string logPath = run_.DataFile("vexor_log.txt");
  long size = static_cast<long>(run_.Log().size());
  long pad = (size / kDiskPage + 2) * kDiskPage - 20 - size;
  {
    std::ofstream out(logPath, std::ios::binary | std::ios::app);
    out << std::string(static_cast<size_t>(pad - 2), 'x') << "\r\n";
  }
  const std::string padded = run_.Log();
  ASSERT_EQ(static_cast<long>(padded.size()) % kDiskPage, kDiskPage - 20);
  disk.Fill();

  const std::string told = "Vexor: Error writing " + logPath + ", errno = 28; its lines wait until it can be written";
  ASSERT_EQ(run_.Send(Call(1)), 0);
  ASSERT_TRUE(WaitUntil([&] { return run_.Errors().find(told) != std::string::npos; }, 10000)) << run_.Errors();
  for (int i = 2; i <= 3; i++) ASSERT_EQ(run_.Send(Call(i)), 0);
  const std::string calls = run_.DataFile("call_log.txt");
  ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(calls) == CallLines(1, 3); }, 10000)) << ReadFileBytes(calls);
  EXPECT_EQ(run_.Log(), padded);

  disk.Free();
  ASSERT_EQ(run_.Send(Call(4)), 0);
  ASSERT_TRUE(run_.WaitForLog("NAME = CALLER 4", 10000)) << run_.Log();
  std::vector<std::string> texts;
  for (int i = 1; i <= 4; i++) {
    for (const std::string& line : Call(i)) texts.push_back(line);
  }
  std::string log = run_.Log();
  ASSERT_EQ(log.compare(0, padded.size(), padded), 0);
  EXPECT_TRUE(WholeLines(log.substr(padded.size()), texts));
  EXPECT_TRUE(WaitUntil([&] { return run_.Errors().find("Vexor: " + logPath + " written again\n") != std::string::npos; }, 5000))
      << run_.Errors();
  EXPECT_EQ(Occurrences(run_.Errors(), told), 1u) << run_.Errors();

  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(ReadFileBytes(calls), CallLines(1, 4));
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();
}

}  // namespace
