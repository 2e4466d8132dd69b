// The whole program under a flood of lines: through vexor-send from several
// senders at once, and bursts through the modem with long lines and binary
// bytes. The line queue holds 16 lines of at most 128 characters until the
// program takes them, as they come. The modem's lines that come while it is
// full are lost; a sender's lines wait in the socket for their turn, so every one of
// them arrives, in its order, however many senders come at once. Nothing may
// crash, a blocked call must still be screened afterwards, and a second
// flood of the same size must not make the program grow (a leak check with
// a generous bound, not a speed goal: speed is for the benchmarks).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/feed_socket.h"
#include "support/program_test.h"

namespace {

constexpr size_t kQueueSlots = 16;
constexpr size_t kLineKept = 128;
// Growth of the resident set allowed over a second flood. A copy of each
// line as it came kept by mistake (a flood through vexor-send carries
// megabytes) would be well above it; allocator and list noise is well
// below. The sanitizers keep freed blocks aside and shadow each new
// address, so a sanitized program grows with time whatever it does: there
// the bound only catches a runaway, and the address sanitizer's leak check
// at exit (which would turn the exit code non-zero) catches the rest.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VEXOR_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VEXOR_SANITIZED_BUILD 1
#endif
#endif
#ifdef VEXOR_SANITIZED_BUILD
constexpr long long kGrowthBoundKb = 32 * 1024;
#else
constexpr long long kGrowthBoundKb = 2048;
#endif

// The address sanitizer keeps freed blocks aside before it reuses them (256
// MB by default), so a program that frees a flood's megabytes quickly grows by
// them for a while: kept small, the growth measured is the program's own.
void KeepQuarantineSmall(VexorRun& run) {
#if defined(__SANITIZE_ADDRESS__)
  const char* options = std::getenv("ASAN_OPTIONS");
  std::string text = options ? options : "";
  run.SetEnv("ASAN_OPTIONS", text + (text.empty() ? "" : ":") + "quarantine_size_mb=16");
#else
  (void)run;
#endif
}

const std::vector<std::string> kBlockedCall = {"DATE = 0321", "TIME = 1405", "NMBR = 6135550199",
                                               "NAME = SPAM CALLER"};

// "F<round> <sender> <n> ": the start of a line sent through vexor-send.
std::string FloodLine(int round, int sender, int n) {
  char text[64];
  std::snprintf(text, sizeof text, "F%d %d %05d ", round, sender, n);
  return text;
}

// "B<round> <n>": a line the modem sends in a burst.
std::string BurstLine(int round, int n) {
  char text[32];
  std::snprintf(text, sizeof text, "B%d %04d", round, n);
  return text;
}

// One flood through vexor-send: every sender's lines, each line "F<round>
// <sender> <n>"; every odd line is 200 characters long, of which the queue
// keeps the first 128, and every fourth of them is 100,000 long, so that
// megabytes go through the socket and each sender's writes wait for the
// program.
struct SendFlood {
  std::vector<std::vector<std::string>> senders;
  std::map<std::string, std::pair<int, int>> kept;  // logged text -> (sender, n)
};

SendFlood MakeSendFlood(int round, int senders, int lines) {
  SendFlood flood;
  flood.senders.resize(static_cast<size_t>(senders));
  for (int s = 0; s < senders; s++) {
    for (int n = 0; n < lines; n++) {
      std::string line = FloodLine(round, s, n);
      if (n % 4 == 3) {
        line += std::string(100000 - line.size(), 'H');
      } else if (n % 2 == 1) {
        line += std::string(200 - line.size(), 'L');
      }
      flood.senders[static_cast<size_t>(s)].push_back(line);
      flood.kept[line.substr(0, kLineKept)] = {s, n};
    }
  }
  return flood;
}

// Sends text as a line and waits until it shows in the log.
::testing::AssertionResult SendMarker(VexorRun& run, const std::string& text) {
  if (run.Send({text}) != 0) return ::testing::AssertionFailure() << "vexor-send failed";
  if (run.WaitForLog("] " + text + "\r\n", 10000)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << text << " never logged\n" << run.Log();
}

::testing::AssertionResult MarkFromModem(ModemSim& sim, const VexorRun& run,
                                         const std::string& text) {
  for (int attempt = 0; attempt < 15; attempt++) {
    if (sim.Command("send " + text).rfind("ok", 0) != 0) {
      return ::testing::AssertionFailure() << "simulator refused";
    }
    if (run.WaitForLog("] " + text + "\r\n", 2000)) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << text << " never logged\n" << run.Log();
}

// Runs one flood and checks what reached the log: every line that was sent,
// once, cut to 128 characters, each sender's in its order.
void FloodThroughSend(VexorRun& run, int round, int senders, int lines) {
  SCOPED_TRACE("round " + std::to_string(round));
  SendFlood flood = MakeSendFlood(round, senders, lines);
  std::vector<int> codes = run.SendTogether(flood.senders);
  EXPECT_EQ(codes, std::vector<int>(static_cast<size_t>(senders), 0)) << ReadFileBytes(
      run.SendOutputPath());
  // Every sender was told its lines were queued, so they come before this.
  ASSERT_TRUE(SendMarker(run, "END OF FLOOD " + std::to_string(round)));

  std::string prefix = "F" + std::to_string(round) + " ";
  std::vector<int> last(static_cast<size_t>(senders), -1);
  size_t logged = 0;
  size_t cut = 0;
  for (const std::string& text : run.LogTexts()) {
    if (text.rfind(prefix, 0) != 0) continue;
    auto it = flood.kept.find(text);
    ASSERT_NE(it, flood.kept.end()) << "not a line that was sent: " << text;
    auto [s, n] = it->second;
    EXPECT_EQ(n, last[static_cast<size_t>(s)] + 1) << text;
    last[static_cast<size_t>(s)] = n;
    logged++;
    if (text.size() == kLineKept) cut++;
  }
  EXPECT_EQ(last, std::vector<int>(static_cast<size_t>(senders), lines - 1));
  EXPECT_EQ(logged, static_cast<size_t>(senders * lines));
  EXPECT_GT(cut, 0u) << "no long line got through";
}

TEST_F(ProgramTest, FloodThroughSendKeepsTheQueueBoundsAndTheProgramSteady) {
  ModemSim sim(dir_.path());
  Lists();
  KeepQuarantineSmall(run_);
  pid_t vexor;
  ASSERT_TRUE(StartOnlineIdentified(sim, &vexor));

  // 8 senders of 24 lines, a quarter of them 100,000 characters long.
  FloodThroughSend(run_, 1, 8, 24);
  long long first = ResidentKb(vexor);
  FloodThroughSend(run_, 2, 8, 24);
  long long second = ResidentKb(vexor);
  ASSERT_GT(first, 0);
  EXPECT_LT(second - first, kGrowthBoundKb) << first << " kB, then " << second << " kB";

  // Still screening: a blocked call is answered on the modem.
  EXPECT_EQ(run_.Send(kBlockedCall), 0);
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 15000)) << run_.Log();
  EXPECT_GE(run_.LogIndex("Blocked Number: SPAM CALLER"), 0);
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")),
            CallLogFileLine("6135550199", "0321", "1405", "SPAM CALLER"));
}

// Lines "B<round> <n>" of ten bytes with their CR LF, as fast as the modem
// sends; the receive thread queues them as they come and the queue refuses
// what the program has not taken yet, which is most of a burst that the
// receive thread takes in one read.
void BurstFromModem(ModemSim& sim, const VexorRun& run, int round, int lines) {
  SCOPED_TRACE("burst " + std::to_string(round));
  std::string raw;
  for (int n = 0; n < lines; n++) raw += BurstLine(round, n) + "\\r\\n";
  ASSERT_EQ(sim.Command("raw " + raw).rfind("ok", 0), 0u);
  ASSERT_TRUE(MarkFromModem(sim, run, "END OF BURST " + std::to_string(round)));

  std::string prefix = "B" + std::to_string(round) + " ";
  int last = -1;
  size_t logged = 0;
  for (const std::string& text : run.LogTexts()) {
    if (text.rfind(prefix, 0) != 0) continue;
    int n = -1;
    ASSERT_EQ(text.size(), 7u) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + prefix.size(), "%d", &n), 1) << text;
    EXPECT_EQ(text, BurstLine(round, n));
    EXPECT_GT(n, last);
    last = n;
    logged++;
  }
  EXPECT_GE(logged, kQueueSlots);
  EXPECT_LT(logged, static_cast<size_t>(lines)) << "the queue refused nothing";
}

TEST_F(ProgramTest, FloodThroughTheModemCutsLongLinesAndSurvivesBinaryBytes) {
  ModemSim sim(dir_.path());
  Lists();
  KeepQuarantineSmall(run_);
  pid_t vexor;
  ASSERT_TRUE(StartOnlineIdentified(sim, &vexor));

  // 300 characters without a line end: two full lines of 128, the rest of
  // 44 at the CR.
  sim.Command("raw " + std::string(300, 'X') + "\\r\\n");
  ASSERT_TRUE(run_.WaitForLog("] " + std::string(44, 'X') + "\r\n", 10000)) << run_.Log();
  std::vector<std::string> texts = run_.LogTexts();
  long long cut = run_.LogIndex(std::string(128, 'X'));
  ASSERT_GE(cut, 0);
  ASSERT_LT(static_cast<size_t>(cut + 2), texts.size());
  EXPECT_EQ(texts[static_cast<size_t>(cut + 1)], std::string(128, 'X'));
  EXPECT_EQ(texts[static_cast<size_t>(cut + 2)], std::string(44, 'X'));

  // Binary bytes pass as they are; a NUL ends a line's text, so what
  // follows it in that line is lost and a line that begins with one is no
  // line; runs of CR and LF give no empty lines.
  sim.Command("raw \\x01\\x7F\\x80\\xFE\\xFFBIN\\x00HIDDEN\\r\\n\\x00NUL FIRST\\r\\n\\r\\r\\n\\n"
              "\\rAFTER BINARY\\r\\n");
  ASSERT_TRUE(run_.WaitForLog("] AFTER BINARY\r\n", 10000)) << run_.Log();
  texts = run_.LogTexts();
  long long after = run_.LogIndex("AFTER BINARY");
  ASSERT_GT(after, 0);
  EXPECT_EQ(texts[static_cast<size_t>(after - 1)], "\x01\x7f\x80\xfe\xff" "BIN");
  EXPECT_EQ(run_.Log().find("HIDDEN"), std::string::npos);
  EXPECT_EQ(run_.Log().find("NUL FIRST"), std::string::npos);

  BurstFromModem(sim, run_, 1, 300);
  long long first = ResidentKb(vexor);
  BurstFromModem(sim, run_, 2, 300);
  long long second = ResidentKb(vexor);
  ASSERT_GT(first, 0);
  EXPECT_LT(second - first, kGrowthBoundKb) << first << " kB, then " << second << " kB";

  // A call from the modem after it all is screened as ever.
  sim.Command("set date 0321");
  sim.Command("set time 1405");
  EXPECT_EQ(sim.Command("ring 6135550199 SPAM CALLER").rfind("ok", 0), 0u);
  ASSERT_TRUE(sim.WaitFor("host", "ATH1", 15000)) << run_.Log();
  EXPECT_GE(run_.LogIndex("Blocked Number: SPAM CALLER"), 0);
  EXPECT_TRUE(Boxes().empty()) << run_.Errors();
  EXPECT_EQ(run_.Stop(vexor), 0);
  EXPECT_EQ(ReadFileBytes(run_.DataFile("call_log.txt")),
            CallLogFileLine("6135550199", "0321", "1405", "SPAM CALLER"));
}

// A crowd of vexor-send processes at once, each with a whole caller-ID
// block of its own: each waits its turn while the queue is full, so every
// call is logged, name and all, and every sender is told its lines were
// queued.
TEST_F(ProgramTest, ACrowdOfCallsThroughSendIsLoggedCallByCall) {
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log() << run_.Errors();
  constexpr int kCalls = 125;
  std::vector<std::vector<std::string>> senders;
  std::vector<std::string> expected;
  for (int i = 0; i < kCalls; i++) {
    char number[16];
    std::snprintf(number, sizeof number, "613555%04d", i);
    std::string name = "CALLER " + std::to_string(i);
    senders.push_back({"DATE = 0321", "TIME = 1405", std::string("NMBR = ") + number,
                       "NAME = " + name});
    expected.push_back(CallLogFileLine(number, "0321", "1405", name));
  }
  std::vector<int> codes = run_.SendTogether(senders, 150000);
  EXPECT_EQ(codes, std::vector<int>(kCalls, 0)) << ReadFileBytes(run_.SendOutputPath());
  EXPECT_TRUE(SendMarker(run_, "END OF CALLS"));
  EXPECT_EQ(run_.Stop(vexor), 0);

  std::string log = ReadFileBytes(run_.DataFile("call_log.txt"));
  std::vector<std::string> lines;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find("\r\n", at);
    size_t next = end == std::string::npos ? log.size() : end + 2;
    lines.push_back(log.substr(at, next - at));
    at = next;
  }
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

// More senders at once than the program keeps connections for: some are
// closed before their lines were read. Each must learn which it was, so a
// sender told that its lines were taken finds them in the log.
TEST_F(ProgramTest, ACrowdOfSendersAtOnceAllGetThroughAndEachIsToldSo) {
  pid_t vexor = run_.Start();
  ASSERT_TRUE(run_.WaitForLog("Running Offline", 20000)) << run_.Log() << run_.Errors();
  // This process talks to the socket itself, as vexor-send does, so that
  // the whole crowd connects before the program gets to any of it.
  setenv("XDG_RUNTIME_DIR", run_.RuntimeFolder().c_str(), 1);
  constexpr int kPeers = 100;
  // Every seventh peer carries a line of its own and the others an empty
  // line, which the queue ignores: every line taken fits the queue.
  auto lineOf = [](int i) { return i % 7 == 0 ? "CROWD " + std::to_string(i) : std::string(); };
  // A peer the program closed before it could even send learns it then.
  std::vector<int> fds;
  std::vector<bool> sent;
  for (int i = 0; i < kPeers; i++) {
    int fd = FeedConnect();
    ASSERT_GE(fd, 0) << "peer " << i;
    std::string bytes = lineOf(i) + "\n";
    sent.push_back(FeedSendAll(fd, bytes.data(), bytes.size(), 5000) == 1);
    fds.push_back(fd);
  }
  std::vector<bool> taken;
  for (size_t i = 0; i < fds.size(); i++) {
    taken.push_back(sent[i] && FeedAwaitClose(fds[i], 15000) == 1);
    close(fds[i]);
  }
  unsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(SendMarker(run_, "END OF CROWD"));

  // Told taken: the line is there; told not taken: it never arrived, so a
  // sender that tries again makes no second copy.
  int confirmed = 0;
  int carried = 0;
  for (int i = 0; i < kPeers; i++) {
    if (lineOf(i).empty()) continue;
    carried++;
    bool told = taken[static_cast<size_t>(i)];
    confirmed += told ? 1 : 0;
    EXPECT_EQ(run_.CountInLog("] " + lineOf(i) + "\r\n"), told ? 1 : 0)
        << "peer " << i << (told ? " was told its line was taken" : " was told it was not");
  }
  // Past the connection limit peers wait their turn instead of being closed
  // unread, so the whole crowd gets through.
  EXPECT_EQ(confirmed, carried);
  EXPECT_EQ(run_.Stop(vexor), 0);
}

}  // namespace
