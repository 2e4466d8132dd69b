/*
 * Checks how sent and received bytes are kept in the session's ring and turned into program log
 * lines. Most tests append bytes with a direction, flush, and read the log back from a temporary
 * data folder; one calls the dump directly. The ring's array and its two indices live in the
 * session's context, which each test gets zeroed.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/app_context.h"
#include "base/session.h"
#include "modem/serial_trace.h"
#include "support/modemsim_fixture.h"
#include "support/temp_dir.h"

namespace {

class SerialTrace : public ::testing::Test {
 protected:
  void SetUp() override { UseDataFolder(session, dir.path()); }
  void Add(const std::string& bytes, unsigned char direction) {
    TraceAdd(&session.app, static_cast<int>(bytes.size()),
             reinterpret_cast<const unsigned char*>(bytes.data()), direction);
  }
  // Returns the whole log, not just what this flush added, so a second flush of an emptied ring
  // still yields the earlier lines.
  std::vector<std::string> Flush() {
    TraceFlush(&session.app);
    return ProgramLogLines(dir.path());
  }
  // The test's own session, zeroed: its context holds the ring.
  Session session{};
  TempDir dir;
};

TEST_F(SerialTrace, EmptyRingWritesNothing) {
  EXPECT_TRUE(Flush().empty());
  EXPECT_EQ(session.app.traceWrite, 0);
  EXPECT_EQ(session.app.traceRead, 0);
}

TEST_F(SerialTrace, CommandAndReplyGiveOneLinePerDirection) {
  Add("AT\r", 1);
  Add("\r\nOK\r\n", 0);
  // Nine bytes would fit one line of sixteen; the change of direction splits them.
  EXPECT_EQ(Flush(), (std::vector<std::string>{"TraceTableDump: Tx = ATx'0D'",
                                               "TraceTableDump: Rx = x'0D'x'0A'OKx'0D'x'0A'"}));
  EXPECT_EQ(session.app.traceWrite, 0);
  EXPECT_EQ(session.app.traceRead, 0);
  EXPECT_TRUE(Flush().size() == 2) << "a second flush adds nothing";
}

// Space and ~ (0x20 and 0x7E) are the ends of the printable range, 0x1F and 0x7F their neighbours
// outside it. "\xFF" and "a" are separate literals because the escape would otherwise take the a
// as another hex digit.
TEST_F(SerialTrace, BytesArePrintableOrHex) {
  struct Case {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {std::string(1, '\xC8'), "x'C8'"},
      {" ~", " ~"},
      {std::string("\x1F\x7F", 2), "x'1F'x'7F'"},
      {std::string(1, '\0'), "x'00'"},
      {"\xFF" "a", "x'FF'a"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case keeps the earlier cases' lines out of the comparison.
    TempDir own;
    UseDataFolder(session, own.path());
    Add(c.bytes, 0);
    TraceFlush(&session.app);
    EXPECT_EQ(ProgramLogLines(own.path()),
              std::vector<std::string>{"TraceTableDump: Rx = " + c.shown})
        << c.shown;
  }
}

TEST_F(SerialTrace, RunsAreCutIntoLinesOfSixteen) {
  Add(std::string(33, 'x'), 1);
  Add(std::string(20, 'y'), 0);
  // 33 is cut as 16 + 16 + 1 and 20 as 16 + 4; the single x is not filled up with y bytes.
  std::vector<std::string> lines = Flush();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "TraceTableDump: Tx = " + std::string(16, 'x'));
  EXPECT_EQ(lines[1], "TraceTableDump: Tx = " + std::string(16, 'x'));
  EXPECT_EQ(lines[2], "TraceTableDump: Tx = x");
  EXPECT_EQ(lines[3], "TraceTableDump: Rx = " + std::string(16, 'y'));
  EXPECT_EQ(lines[4], "TraceTableDump: Rx = yyyy");
}

TEST_F(SerialTrace, KeepsTheLast255BytesOldestFirst) {
  std::string sent;
  for (int i = 0; i < 300; i++) sent += static_cast<char>('A' + i % 26);
  Add(sent, 1);
  std::string shown;
  for (const std::string& line : Flush()) {
    ASSERT_EQ(line.rfind("TraceTableDump: Tx = ", 0), 0u) << line;
    shown += line.substr(21);
  }
  // Of 256 slots one stays free, since equal indices mean an empty ring. 300 bytes therefore lose
  // their first 45.
  EXPECT_EQ(shown, sent.substr(300 - 255));
}

TEST_F(SerialTrace, AddOfNothingAndAddWithoutBytes) {
  TraceAdd(&session.app, 0, reinterpret_cast<const unsigned char*>("abc"), 1);
  TraceAdd(&session.app, -4, reinterpret_cast<const unsigned char*>("abc"), 1);
  EXPECT_EQ(session.app.traceWrite, 0);
  EXPECT_EQ(session.app.traceRead, 0);

  TraceAdd(&session.app, 3, nullptr, 1);
  EXPECT_EQ(session.app.traceWrite, 3);
  // The high byte of an entry is the direction and the low byte the data, so a null source is
  // recorded as sent zero bytes.
  for (int i = 0; i < 3; i++) EXPECT_EQ(session.app.trace[i], 0x0100) << i;
  EXPECT_EQ(Flush(), std::vector<std::string>{"TraceTableDump: Tx = x'00'x'00'x'00'"});
}

TEST_F(SerialTrace, DumpNamesTxOnlyForDirectionOne) {
  const unsigned char bytes[] = {'h', 'i'};
  TraceTableDump(bytes, 0, 1);
  TraceTableDump(bytes, 2, 1);
  TraceTableDump(bytes, 2, 0);
  TraceTableDump(bytes, 2, 7);
  EXPECT_EQ(ProgramLogLines(dir.path()),
            (std::vector<std::string>{"TraceTableDump: Tx = hi", "TraceTableDump: Rx = hi",
                                      "TraceTableDump: Rx = hi"}));
}

TEST_F(SerialTrace, AppendsFromTwoThreadsStayWhole) {
  // The receive thread and the UI thread append at once; every entry must be
  // one of the two whole values and the indices must stay in the ring.
  std::thread rx([this] {
    const unsigned char b = 'r';
    for (int i = 0; i < 50000; i++) TraceAdd(&session.app, 1, &b, 0);
  });
  const unsigned char command[] = {'A', 'T', '\r'};
  for (int i = 0; i < 20000; i++) {
    TraceAdd(&session.app, 3, command, 1);
    int w = session.app.traceWrite;
    int r = session.app.traceRead;
    ASSERT_TRUE(w >= 0 && w <= 255 && r >= 0 && r <= 255) << w << " " << r;
  }
  rx.join();
  EXPECT_EQ((session.app.traceWrite - session.app.traceRead + 256) % 256, 255);
  // Far more than 256 bytes were appended, so even the slot outside the readable 255 holds a real
  // entry: 0x0072 is a received r, 0x0141 a sent A.
  for (int i = 0; i < 256; i++) {
    uint16_t e = session.app.trace[i];
    EXPECT_TRUE(e == 0x0072 || e == 0x0141 || e == 0x0154 || e == 0x010D) << std::hex << e;
  }
}

}  // namespace
