// vexord as an NCID server, seen by NCID clients of our own over TCP: the
// start-up with the call log, each call's lines as the modem simulator
// rings them, messages between clients, a client that does not read dropped
// while a blocked call is still answered at once, and an address the
// settings do not allow refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "support/ncid_client.h"
#include "support/program_test.h"

namespace {

using Lines = std::vector<std::string>;

// A live call's DATE: the modem's MMDD and the server's own year.
std::string LiveDate(const char* mmdd) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return "*DATE*" + std::string(mmdd) + std::to_string(1900 + local.tm_year) + "*";
}

class NcidDaemonTest : public ProgramTest {
 protected:
  void SetUp() override {
    port_ = FreeTcpPort();
    ASSERT_NE(port_, 0);
  }
  void Settings(const std::string& network) const {
    run_.WriteData("vexor.ini", "[common]\r\ncom=1\r\n[network]\r\n" + network);
  }
  std::string Listen() const { return "listen=127.0.0.1:" + std::to_string(port_) + "\r\n"; }
  ::testing::AssertionResult StartDaemon(pid_t* pid) {
    run_.MapPorts({{1, sim_.Device()}});
    *pid = run_.StartProgram("vexord");
    if (!run_.WaitForLog("] OK\r\n", 20000)) {
      return ::testing::AssertionFailure() << "no reply to ATI0\n" << run_.Log() << run_.Errors();
    }
    return ::testing::AssertionSuccess();
  }
  // A client past its start-up.
  std::unique_ptr<NcidTestClient> Ready(const std::string& hello = "HELLO: CMD: no_log\r\n") {
    auto client = std::make_unique<NcidTestClient>(port_);
    EXPECT_TRUE(client->Connected());
    client->Send(hello);
    EXPECT_TRUE(client->WaitFor("300 End of connection startup\r\n", 5000)) << client->Received();
    return client;
  }
  // Waits for line in what client got and gives the lines after the last
  // one it was given.
  static bool WaitLine(NcidTestClient* client, const std::string& line, int timeoutMs = 15000) {
    return client->WaitFor(line + "\r\n", timeoutMs);
  }

  uint16_t port_ = 0;
  ModemSim sim_{dir_.path()};
};

TEST_F(NcidDaemonTest, AClientGetsTheCallLogThenEveryCallAsItIsScreened) {
  Lists();
  Settings("ncid=1\r\n" + Listen());
  run_.WriteData("call_log.txt",
                 "4165550100                12/25/26  04:56  JOHN SMITH\r\n"
                 "O                         12/25/26  04:58  O\r\n");
  ASSERT_EQ(sim_.Command("set interval 1000"), "ok");
  ASSERT_EQ(sim_.Command("set rings 2"), "ok");
  ASSERT_EQ(sim_.Command("set date 1225"), "ok");
  ASSERT_EQ(sim_.Command("set time 0456"), "ok");
  pid_t vexord;
  ASSERT_TRUE(StartDaemon(&vexord));

  NcidTestClient client(port_);
  ASSERT_TRUE(client.Connected());
  client.Send("HELLO: IDENT: client ncid (NCID) 1.6\r\n");
  ASSERT_TRUE(client.WaitFor("300 End of connection startup\r\n", 5000)) << client.Received();
  EXPECT_EQ(client.Lines(),
            (Lines{"200 Server: vexord (Vexor) 1.0.0.0", "210 API: 1.5 Feature Set 1",
                   "CIDLOG: *DATE*12252026*TIME*0456*LINE*-*NMBR*4165550100*MESG*NONE*NAME*JOHN "
                   "SMITH*",
                   "CIDLOG: *DATE*12252026*TIME*0458*LINE*-*NMBR*OUT-OF-AREA*MESG*NONE*NAME*OUT-"
                   "OF-AREA*",
                   "250 End of call log", "OPT: hangup-1", "300 End of connection startup"}));
  EXPECT_TRUE(run_.WaitForLog("NCID client 127.0.0.1: client ncid (NCID) 1.6", 5000));

  // One of each outcome, and the withheld ones.
  const std::string date = LiveDate("1225");
  struct Call {
    const char* ring;
    std::string line;
  } const calls[] = {
      {"ring 9055550111 PIZZA PLACE",
       "CID: " + date + "TIME*0456*LINE*-*NMBR*9055550111*MESG*NONE*NAME*PIZZA PLACE*"},
      {"ring 4165550100 MOM", "CID: " + date + "TIME*0456*LINE*-*NMBR*4165550100*MESG*NONE*NAME*MOM*"},
      {"ring P P", "CID: " + date + "TIME*0456*LINE*-*NMBR*PRIVATE*MESG*NONE*NAME*PRIVATE*"},
      {"ring O", "CID: " + date + "TIME*0456*LINE*-*NMBR*OUT-OF-AREA*MESG*NONE*NAME*NO NAME*"},
      {"ring 6135550199 SPAM CALLER",
       "HUP: " + date + "TIME*0456*LINE*-*NMBR*6135550199*MESG*NONE*NAME*SPAM CALLER*"},
  };
  long long hupSeenMs = -1;
  for (const Call& call : calls) {
    size_t before = client.Lines().size();
    ASSERT_EQ(sim_.Command(call.ring).rfind("ok", 0), 0u) << call.ring;
    ASSERT_TRUE(WaitLine(&client, call.line)) << client.Received() << run_.Log();
    if (call.line.rfind("HUP: ", 0) == 0) hupSeenMs = SteadyNowMs();
    // Ringing is over a while after the last ring.
    long long deadline = SteadyNowMs() + 15000;
    while (SteadyNowMs() < deadline) {
      Lines lines = client.Lines();
      if (!lines.empty() && lines.back().find("*RING*0*") != std::string::npos) break;
      client.Read(100);
    }
    sim_.Command("stop");
    // The next call is a call of its own once the line has been idle a while.
    client.Read(1500);
    Lines all = client.Lines();
    Lines lines(all.begin() + static_cast<long>(before), all.end());
    // Its rings counted from 1, its line, and the end of ringing last.
    ASSERT_GE(lines.size(), 3u) << client.Received();
    EXPECT_EQ(lines.front().substr(0, 28), "CIDINFO: *LINE*-*RING*1*TIME") << call.ring;
    EXPECT_EQ(lines.back().substr(0, 28), "CIDINFO: *LINE*-*RING*0*TIME") << call.ring;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), call.line), 1) << call.ring;
  }
  // A client that asks for the log now gets these calls from the history,
  // the block as HUPLOG:, after those the call log had before.
  const Lines first = client.Lines();
  Lines expected(first.begin(), first.begin() + 4);
  for (const Call& call : calls) {
    std::string logged = call.line;
    expected.push_back(logged.insert(logged.find(':'), "LOG"));
  }
  for (const char* line : {"250 End of call log", "OPT: hangup-1", "300 End of connection startup"}) {
    expected.push_back(line);
  }
  Lines replayed;
  ASSERT_TRUE(WaitUntil(
      [&] {
        NcidTestClient later(port_);
        later.Send("HELLO: IDENT: later\r\n");
        if (!later.WaitFor("300 End of connection startup\r\n", 5000)) return false;
        replayed = later.Lines();
        return replayed.size() == expected.size();
      },
      15000));
  EXPECT_EQ(replayed, expected);
  // The block's line went out as the line went off hook, not after the hold.
  EXPECT_EQ(sim_.Count("host", "ATH1"), 1);
  ASSERT_TRUE(WaitUntil([&] { return sim_.Last("host", "ATH0").seq > sim_.Last("host", "ATH1").seq; },
                        15000));
  EXPECT_LT(hupSeenMs, sim_.Last("host", "ATH0").ms - 5000);
  run_.Stop(vexord);
}

TEST_F(NcidDaemonTest, MessagesReachEveryClientAndASlowOneIsDroppedWhileScreeningGoesOn) {
  Lists();
  Settings("ncid=1\r\n" + Listen());
  pid_t vexord;
  ASSERT_TRUE(StartDaemon(&vexord));
  auto reader = Ready();
  // Reads nothing once it is connected, with as little room as it can have.
  NcidTestClient slow(port_, nullptr, 1024);
  ASSERT_TRUE(slow.Connected());
  slow.Send("HELLO: CMD: no_log\r\n");
  ASSERT_TRUE(slow.WaitFor("300 End of connection startup\r\n", 5000));

  reader->Send("MSG: hello from a raw client\r\nREQ: YO\r\n");
  ASSERT_TRUE(reader->WaitFor("ACK: REQ: YO\r\n", 5000)) << reader->Received();
  EXPECT_NE(reader->Received().find("MSG: hello from a raw client ***DATE*"), std::string::npos);

  // Messages until the slow client's buffers and its 64 KB are full.
  const std::string text(900, 'm');
  for (int i = 0; i < 20000 && !run_.WaitForLog("dropped: not reading", 0); i++) {
    reader->Send("MSG: " + text + "\r\n");
    if (i % 50 == 0) reader->Read(0);
  }
  ASSERT_TRUE(run_.WaitForLog("NCID client 127.0.0.1 dropped: not reading", 10000)) << run_.Log();
  // The reader is still served, and a blocked call is answered at once.
  ASSERT_EQ(sim_.Command("ring 6135550199 SPAM CALLER").rfind("ok", 0), 0u);
  ASSERT_TRUE(sim_.WaitFor("host", "ATH1", 15000));
  EXPECT_TRUE(reader->WaitFor("*NMBR*6135550199*MESG*NONE*NAME*SPAM CALLER*\r\n", 15000));
  EXPECT_TRUE(slow.WaitClosed(5000));
  EXPECT_FALSE(reader->Closed());
  run_.Stop(vexord);
}

TEST_F(NcidDaemonTest, AnAddressNotAllowedIsRefused) {
  Settings("ncid=1\r\n" + Listen() + "allow=127.0.0.1\r\n");
  pid_t vexord;
  ASSERT_TRUE(StartDaemon(&vexord));
  for (int i = 0; i < 2; i++) {
    NcidTestClient stranger(port_, "127.0.0.2");
    ASSERT_TRUE(stranger.Connected());
    EXPECT_TRUE(stranger.WaitClosed(5000));
    EXPECT_EQ(stranger.Received(), "");
  }
  auto allowed = Ready();
  EXPECT_FALSE(allowed->Closed());
  EXPECT_EQ(run_.CountInLog("NCID client 127.0.0.2 refused: address not allowed"), 1);
  run_.Stop(vexord);
}

TEST_F(NcidDaemonTest, WithoutNcidOneNothingListens) {
  Settings(Listen() + "ncid=0\r\n");
  pid_t vexord;
  ASSERT_TRUE(StartDaemon(&vexord));
  NcidTestClient client(port_);
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(run_.CountInLog("NCID"), 0);
  run_.Stop(vexord);
  // The section stays as the user wrote it.
  EXPECT_NE(ReadFileBytes(run_.DataFile("vexor.ini")).find("[network]\r\n" + Listen() + "ncid=0\r\n"),
            std::string::npos);
}

}  // namespace
