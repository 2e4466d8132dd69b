// The NCID server on a loop the test turns, with real TCP clients on
// 127.0.0.1: the start-up each client gets, the HELLO window, the calls and
// rings of the call events, messages, and the bounds that keep any client
// from holding the screening up.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "app/network_settings.h"
#include "base/app_context.h"
#include "base/session.h"
#include "net/call_log_replay.h"
#include "net/ncid_lines.h"
#include "net/ncid_server.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/syscalls.h"
#include "support/call_outcome.h"
#include "support/manual_loop.h"
#include "support/modemsim_fixture.h"
#include "support/ncid_client.h"
#include "support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// Takes the place of the call log. It hands out whatever the test has added and counts how often
// it is asked, which shows when the server reads the log and when it relies on the calls it has
// kept.
class FakeReplay : public CallLogReplay {
 public:
  // The result says whether a log exists, apart from how many calls it holds: false is no log,
  // true with no calls is an empty one. The limit is only noted, so cutting the list to size is
  // not tested through this class.
  bool Recent(int limit, std::vector<ReplayedCall>* calls) override {
    asked++;
    lastLimit = limit;
    *calls = this->calls;
    return exists;
  }
  // Appends, so calls are to be added oldest first. The fixed date of 12/25/26 differs from the
  // pinned clock's 03/21/24, which tells a replayed call from one published during the test.
  void Add(const char* number, const char* name, bool blocked) {
    ReplayedCall call;
    std::snprintf(call.call.date, sizeof call.call.date, "12/25/26");
    std::snprintf(call.call.time, sizeof call.call.time, "04:56");
    std::snprintf(call.call.number, sizeof call.call.number, "%s", number);
    std::snprintf(call.call.name, sizeof call.call.name, "%s", name);
    std::snprintf(call.line, sizeof call.line, "POTS");
    call.blocked = blocked;
    calls.push_back(call);
  }
  bool exists = true;
  std::vector<ReplayedCall> calls;
  int asked = 0;
  int lastLimit = 0;
};

// From now on every send takes nothing, failing with error: EAGAIN as to a
// client whose buffers are full, EPIPE as to one that is gone.
int gSendErrno = 0;
// Has the signature of send, so it can take its place in the table of system calls. The server has
// to tell a full client from a lost one by errno alone.
ssize_t StuckSend(int, const void*, size_t, int) {
  errno = gSendErrno;
  return -1;
}
// The replacement holds for all sends made through the table until PlatSysReset, so clients that
// need a normal start-up have to be made ready first.
void StickSends(int error) {
  gSendErrno = error;
  PlatSys().send = StuckSend;
}

// These two lines close the start-up whatever was said about the call log.
const char* const kStartupEnd[] = {"OPT: hangup-1", "300 End of connection startup"};

class NcidServerTest : public ::testing::Test {
 protected:
  // The time zone is fixed before the clock is pinned, because the expected lines hold local time:
  // 03212024 and 1405 wherever the tests run.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    PlatClockPin(1711029900);  // 03/21/24 14:05:00
    UseDataFolder(session, dir_.path());
    // The text needs a port from 1 up to be accepted, so a valid one is parsed first and then
    // replaced by 0, which lets the system pick a free port.
    ParseNetworkSettings("127.0.0.1:1", "", 1, &settings_);
    settings_.listenPort = 0;
  }
  // The server goes first, while the send function and the clock it ran with are still in place.
  // The resets keep a test's changes out of the next one, since both are shared by the whole
  // process.
  void TearDown() override {
    server_.reset();
    PlatSysReset();
    PlatClockUnpin();
  }
  // Port tells which port the system chose. A test that starts several servers resets the old one
  // itself, as the assignment here would destroy it only after the new one was built.
  void StartServer(NcidLimits limits = {}) {
    server_ = std::make_unique<NcidServer>(&loop_, settings_, &replay_, limits);
    ASSERT_TRUE(server_->Start());
    ASSERT_NE(server_->Port(), 0);
  }
  // Lets the server take everything waiting for it.
  void Pump() {
    // Runs until nothing is readable any more. Timers are not fired here, so a test decides by
    // itself when a window or a limit runs out.
    while (loop_.RunReadable(0)) {
    }
  }
  // On return the server has accepted the client, which is now in its HELLO window. The check is
  // an EXPECT because an ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<NcidTestClient> Connect(const char* source = nullptr) {
    auto client = std::make_unique<NcidTestClient>(server_->Port(), source);
    EXPECT_TRUE(client->Connected());
    Pump();
    return client;
  }
  // A client past its start-up.
  std::unique_ptr<NcidTestClient> Ready() {
    auto client = Connect();
    // Ends the HELLO window without waiting for it. This counts on the window being the next timer
    // due.
    loop_.RunNextTimer();
    EXPECT_TRUE(client->WaitFor("300 End of connection startup\r\n", 2000)) << client->Received();
    return client;
  }
  // What the client got after its start-up.
  static Lines After300(NcidTestClient* client, int waitMs = 200) {
    client->Read(waitMs);
    Lines lines = client->Lines();
    for (size_t i = 0; i < lines.size(); i++) {
      if (lines[i] == "300 End of connection startup") return Lines(lines.begin() + i + 1, lines.end());
    }
    return {"<no 300>"};
  }
  std::vector<std::string> Logged() const { return ProgramLogLines(dir_.path()); }
  // Counts lines equal to the whole text, so a message with anything added or changed counts as
  // none.
  int LoggedCount(const std::string& text) const {
    int n = 0;
    for (const std::string& line : Logged()) n += line == text;
    return n;
  }
  // Gives no date, time or line's name, so the lines sent for these calls carry the pinned clock's
  // 03212024 and 1405, and a hyphen for the line.
  static CallOutcome Call(const char* number, const char* name, CallDecision decision,
                          bool answered) {
    return MakeOutcome({number, name, decision, answered});
  }

  Session session{};
  TempDir dir_;
  ManualLoop loop_;
  FakeReplay replay_;
  NetworkSettings settings_;
  // Declared last and so destroyed first, as it holds pointers to the loop and the replay above.
  std::unique_ptr<NcidServer> server_;
};

// The four possible answers about the log: 253 for none, 252 for an empty one, 251 when the client
// declined it, and 250 after the calls. A call is labelled HUPLOG or CIDLOG by its blocked flag,
// and the calls keep the order in which the replay gave them.
TEST_F(NcidServerTest, TheStartUpTellsWhatTheCallLogHas) {
  struct Case {
    const char* what;
    bool exists;
    bool calls;
    const char* hello;
    Lines log;
  } const cases[] = {
      {"no call log", false, false, "", {"253 No Call log"}},
      {"an empty one", true, false, "", {"252 Call log empty"}},
      {"calls",
       true,
       true,
       "HELLO: IDENT: client ncid (NCID) 1.6\r\n",
       {"CIDLOG: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*4165550100*MESG*NONE*NAME*JOHN SMITH*",
        "HUPLOG: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*6135550199*MESG*NONE*NAME*SPAM CALLER*",
        "250 End of call log"}},
      {"no log asked for", true, true,
       "HELLO: IDENT: client ncid (NCID) 1.6\r\nHELLO: CMD: no_log\r\n",
       {"251 Call log not sent"}},
  };
  for (const Case& c : cases) {
    // Sets the count of reads back to 0. No server is running at this point, so nothing else is
    // using the replay.
    replay_ = FakeReplay();
    replay_.exists = c.exists;
    if (c.calls) {
      replay_.Add("4165550100", "JOHN SMITH", false);
      replay_.Add("6135550199", "SPAM CALLER", true);
    }
    StartServer();
    // Connects without the helper so that the HELLO lines are sent before the server has handled
    // the client.
    NcidTestClient client(server_->Port());
    client.Send(c.hello);
    Pump();
    // 200 and 210 come at once; the rest waits for the HELLO window.
    ASSERT_TRUE(client.WaitFor("210 API: 1.5 Feature Set 1\r\n", 2000)) << c.what;
    // Gives a line sent too early 30 milliseconds to arrive before the exact comparison.
    client.Read(30);
    EXPECT_EQ(client.Lines(),
              (Lines{"200 Server: vexord (Vexor) 1.0.0.0", "210 API: 1.5 Feature Set 1"}))
        << c.what;
    ASSERT_TRUE(loop_.RunNextTimer());
    ASSERT_TRUE(client.WaitFor("300 End of connection startup\r\n", 2000)) << c.what;
    Lines expected = {"200 Server: vexord (Vexor) 1.0.0.0", "210 API: 1.5 Feature Set 1"};
    expected.insert(expected.end(), c.log.begin(), c.log.end());
    expected.insert(expected.end(), std::begin(kStartupEnd), std::end(kStartupEnd));
    EXPECT_EQ(client.Lines(), expected) << c.what;
    // A client that wants no log must not cause one to be read.
    bool asked = std::string(c.what) != "no log asked for";
    EXPECT_EQ(replay_.asked, asked ? 1 : 0) << c.what;
    if (asked) {
      EXPECT_EQ(replay_.lastLimit, kNcidReplayCalls);
    }
    server_.reset();
  }
}

// The first client makes the server read the log, and calls published later are added to the kept
// list. The second client is served from that list, so the replay is still asked only once.
TEST_F(NcidServerTest, TheLogIsReadOnceAndKeptUpWithEachCall) {
  replay_.Add("4165550100", "JOHN SMITH", false);
  StartServer();
  // The returned client is destroyed at once. It is needed only to make the server read the log.
  Ready();
  PublishCall(Call("6135550199", "SPAM CALLER", CALL_BLOCKED, true));
  PublishCall(Call("P", "P", CALL_ALLOWED, false));
  auto later = Ready();
  // The first call shows its own date from the log, the two published ones that of the pinned
  // clock. The blocked and answered one is kept as HUPLOG.
  Lines expected = {
      "200 Server: vexord (Vexor) 1.0.0.0", "210 API: 1.5 Feature Set 1",
      "CIDLOG: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*4165550100*MESG*NONE*NAME*JOHN SMITH*",
      "HUPLOG: *DATE*03212024*TIME*1405*LINE*-*NMBR*6135550199*MESG*NONE*NAME*SPAM CALLER*",
      "CIDLOG: *DATE*03212024*TIME*1405*LINE*-*NMBR*PRIVATE*MESG*NONE*NAME*PRIVATE*",
      "250 End of call log"};
  expected.insert(expected.end(), std::begin(kStartupEnd), std::end(kStartupEnd));
  EXPECT_EQ(later->Lines(), expected);
  EXPECT_EQ(replay_.asked, 1);
}

// Finding no calls must not be remembered as a finished read, or later clients would go on being
// told that there is no history.
TEST_F(NcidServerTest, NoCallsYetIsAskedAgainAtTheNextConnect) {
  // As a first start that is still filling a new history from the call log.
  struct Case {
    const char* what;
    bool exists;
    const char* first;
  } const cases[] = {{"no log", false, "253 No Call log"}, {"an empty one", true, "252 Call log empty"}};
  for (const Case& c : cases) {
    replay_ = FakeReplay();
    replay_.exists = c.exists;
    StartServer();
    auto first = Ready();
    EXPECT_EQ(first->Lines()[2], c.first) << c.what;
    // This call is published while the server has no list to add it to. It must not show up below:
    // the second read is taken as the whole history, and keeping the call as well could list it
    // twice.
    PublishCall(Call("P", "P", CALL_ALLOWED, false));
    replay_.exists = true;
    replay_.Add("4165550100", "JOHN SMITH", false);
    auto later = Ready();
    EXPECT_EQ(replay_.asked, 2) << c.what;
    const Lines lines = later->Lines();
    // Stops the test before the iterators below could run past the end of a short answer.
    ASSERT_GE(lines.size(), 4u) << c.what;
    EXPECT_EQ(Lines(lines.begin() + 2, lines.begin() + 4),
              (Lines{"CIDLOG: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*4165550100*MESG*NONE*NAME*JOHN "
                     "SMITH*",
                     "250 End of call log"}))
        << c.what;
    server_.reset();
  }
}

// One call comes from the log and kNcidReplayCalls + 1 are published, two more than the list
// holds. The logged call and 4165550000 drop out, so the oldest one left is 4165550001.
TEST_F(NcidServerTest, TheKeptLogHoldsTheNewestCallsOnly) {
  replay_.Add("4165550100", "JOHN SMITH", false);
  StartServer();
  // The log has to be read before calls are kept, so a client is needed before the loop.
  Ready();
  for (int i = 0; i <= kNcidReplayCalls; i++) {
    PublishCall(Call(std::to_string(4165550000 + i).c_str(), "CALLER", CALL_ALLOWED, false));
  }
  auto later = Ready();
  Lines lines = later->Lines();
  // 200, 210, the calls, 250, OPT and 300.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kNcidReplayCalls) + 5);
  EXPECT_NE(lines[2].find("*NMBR*4165550001*"), std::string::npos) << lines[2];
  // The calls begin at index 2, after 200 and 210, which puts the last of them at kNcidReplayCalls
  // + 1.
  EXPECT_NE(lines[kNcidReplayCalls + 1].find("*NMBR*" + std::to_string(4165550000 + kNcidReplayCalls) + "*"),
            std::string::npos);
}

// The second HELLO comes 16 milliseconds after the connect, too late for one window of ten but
// only 8 after the first HELLO. Had the window not been extended, no_log would come too late and
// the client would be told about the log.
TEST_F(NcidServerTest, EachHelloLineKeepsTheWindowOpenTenMillisecondsMore) {
  StartServer();
  auto client = Connect();
  PlatMonotonicAdvance(8);
  client->Send("HELLO: IDENT: client ncid (NCID) 1.6\r\n");
  Pump();
  PlatMonotonicAdvance(8);
  // A window that was not extended would be closed here.
  loop_.RunDueTimers();
  client->Send("HELLO: CMD: no_log\r\n");
  Pump();
  ASSERT_TRUE(loop_.RunNextTimer());
  ASSERT_TRUE(client->WaitFor("300 End of connection startup\r\n", 2000));
  EXPECT_NE(client->Received().find("251 Call log not sent\r\n"), std::string::npos)
      << client->Received();
  EXPECT_EQ(LoggedCount("NCID client 127.0.0.1: client ncid (NCID) 1.6"), 1);
  // After the window a HELLO is nothing.
  client->Send("HELLO: CMD: no_log\r\nHELLO: IDENT: too late\r\n");
  Pump();
  // Neither late line is answered, and the late name is not written to the program log.
  EXPECT_EQ(After300(client.get()), Lines{});
  EXPECT_EQ(LoggedCount("NCID client 127.0.0.1: too late"), 0);
}

// No timer is run in this test, so the start-up can only have been finished by the request itself.
// The request is not lost in doing so: its answer follows the 300.
TEST_F(NcidServerTest, AnyOtherLineEndsTheWindowAndIsAnsweredAfterTheStartUp) {
  StartServer();
  auto client = Connect();
  client->Send("REQ: YO\r\n");
  Pump();
  ASSERT_TRUE(client->WaitFor("ACK: REQ: YO\r\n", 2000)) << client->Received();
  EXPECT_EQ(After300(client.get()), Lines{"ACK: REQ: YO"});
}

// Events during the window are held back and sent in their order once the start-up is complete. A
// client reads everything before the 300 as start-up, so a live call must not get in between.
TEST_F(NcidServerTest, WhatHappensDuringTheWindowFollowsTheStartUp) {
  StartServer();
  auto early = Connect();
  PublishRing(RingEvent{1, false, ""});
  PublishCall(Call("4165550100", "JOHN SMITH", CALL_ALLOWED, false));
  early->Read(30);
  // Only 200 and 210 have come so far.
  EXPECT_EQ(early->Lines().size(), 2u) << early->Received();
  ASSERT_TRUE(loop_.RunNextTimer());
  EXPECT_EQ(After300(early.get()),
            (Lines{"CIDINFO: *LINE*-*RING*1*TIME*14:05:00*",
                   "CID: *DATE*03212024*TIME*1405*LINE*-*NMBR*4165550100*MESG*NONE*NAME*JOHN "
                   "SMITH*"}));
}

// Both clients must get the same lines in the order of the events. Each call is sent as it is
// published, with no timer run in between.
TEST_F(NcidServerTest, EveryClientGetsEachRingAndEachCallAsItIsScreened) {
  StartServer();
  auto first = Ready();
  auto second = Ready();
  PublishRing(RingEvent{1, false, ""});
  PublishCall(Call("6135550199", "SPAM CALLER", CALL_BLOCKED, true));
  PublishCall(Call("P", "P", CALL_ALLOWED, false));
  PublishCall(Call("O", "O", CALL_ALLOWED, false));
  const Lines expected = {
      "CIDINFO: *LINE*-*RING*1*TIME*14:05:00*",
      "HUP: *DATE*03212024*TIME*1405*LINE*-*NMBR*6135550199*MESG*NONE*NAME*SPAM CALLER*",
      "CID: *DATE*03212024*TIME*1405*LINE*-*NMBR*PRIVATE*MESG*NONE*NAME*PRIVATE*",
      "CID: *DATE*03212024*TIME*1405*LINE*-*NMBR*OUT-OF-AREA*MESG*NONE*NAME*OUT-OF-AREA*"};
  EXPECT_EQ(After300(first.get()), expected);
  EXPECT_EQ(After300(second.get()), expected);
}

// Each ring starts the wait anew. When the first check is made, the first ring lies 5 seconds
// further back than the limit, but the second is still a second short of it, so no closing line
// may have come.
TEST_F(NcidServerTest, RingingIsOverEightSecondsAfterTheLastRing) {
  StartServer();
  auto client = Ready();
  PublishRing(RingEvent{1, true, ""});
  PlatMonotonicAdvance(6000);
  PublishRing(RingEvent{2, true, ""});
  // A second short of the time, as the clock also runs on for real.
  PlatMonotonicAdvance(kNcidRingsOverMs - 1000);
  loop_.RunDueTimers();
  EXPECT_EQ(After300(client.get(), 50).size(), 2u);
  PlatMonotonicAdvance(1000);
  loop_.RunDueTimers();
  Lines lines = After300(client.get());
  ASSERT_EQ(lines.size(), 3u);
  // All the times are 14:05:00 because only the monotonic clock was moved. The closing line
  // repeats the line's name with a ring count of 0.
  EXPECT_EQ(lines[1], "CIDINFO: *LINE*-*RING*2*TIME*14:05:00*");
  EXPECT_EQ(lines[2], "CIDINFO: *LINE*-*RING*0*TIME*14:05:00*");
  // Once, and then the server sleeps.
  EXPECT_FALSE(loop_.RunNextTimer());
}

// A message goes back to its sender as well, while the ACK goes to the one who asked. The forged
// call, the reload request, the unknown line and the blank one bring nothing to either client.
TEST_F(NcidServerTest, MessagesGoToEveryClientAndNothingElseAClientSendsDoes) {
  StartServer();
  auto sender = Ready();
  auto other = Ready();
  // Everything goes out in one send, so the server has to cut it into lines and handle them in
  // order.
  sender->Send("MSG: hello from a raw client\r\nREQ: YO\r\n"
               "CID: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*1*MESG*NONE*NAME*FAKE CID*\r\n"
               "REQ: RELOAD\r\nFOO: bar\r\n\r\nMSG: second\r\n");
  Pump();
  const std::string fields = " ***DATE*03212024*TIME*1405*NAME*NO NAME*NMBR*NO-NUMBER*LINE*NO-LINE*MTYPE*-*";
  EXPECT_EQ(After300(sender.get()),
            (Lines{"MSG: hello from a raw client" + fields, "ACK: REQ: YO", "MSG: second" + fields}));
  EXPECT_EQ(After300(other.get()),
            (Lines{"MSG: hello from a raw client" + fields, "MSG: second" + fields}));
}

TEST_F(NcidServerTest, AnAddressNotAllowedIsClosedAtOnceAndLoggedOnce) {
  ParseNetworkSettings("", "127.0.0.1", 1, &settings_);
  settings_.listenPort = 0;
  StartServer();
  for (int i = 0; i < 2; i++) {
    NcidTestClient stranger(server_->Port(), "127.0.0.2");
    // The system completes the connection before the server has looked at the address, so the
    // client does connect and is closed afterwards.
    ASSERT_TRUE(stranger.Connected());
    Pump();
    EXPECT_TRUE(stranger.WaitClosed(2000));
    // Not even the 200 line is sent to an address that is refused.
    EXPECT_EQ(stranger.Received(), "");
  }
  EXPECT_EQ(server_->Clients(), 0);
  // Two attempts leave one log line, so a client that keeps trying cannot fill the log.
  EXPECT_EQ(LoggedCount("NCID client 127.0.0.2 refused: address not allowed"), 1);
  auto friendly = Ready();
  EXPECT_EQ(server_->Clients(), 1);
}

// The client over the limit is closed without a word, and those already connected stay.
TEST_F(NcidServerTest, OneClientPastTheLimitIsClosed) {
  StartServer();
  std::vector<std::unique_ptr<NcidTestClient>> clients;
  for (int i = 0; i < kNcidMaxClients; i++) clients.push_back(Connect());
  NcidTestClient late(server_->Port());
  Pump();
  EXPECT_TRUE(late.WaitClosed(2000));
  EXPECT_EQ(late.Received(), "");
  EXPECT_EQ(server_->Clients(), kNcidMaxClients);
  EXPECT_EQ(LoggedCount("NCID client 127.0.0.1 refused: 32 clients connected"), 1);
  // A place that comes free takes the next one.
  clients.pop_back();
  // Lets the server notice the closed connection. Without this the place would still count as
  // taken when the next client connects.
  Pump();
  auto next = Connect();
  EXPECT_TRUE(next->WaitFor("210 API", 2000));
  EXPECT_FALSE(next->Closed());
}

TEST_F(NcidServerTest, ALineLongerThanOneKilobyteClosesItsClient) {
  StartServer();
  auto fine = Ready();
  // The label MSG: and its space take 5 characters, so this line is exactly as long as the limit
  // allows.
  fine->Send("MSG: " + std::string(kNcidLineMax - 5, 'x') + "\r\n");
  Pump();
  EXPECT_TRUE(fine->WaitFor(std::string(kNcidLineMax - 5, 'x') + " ***", 2000));
  auto flooder = Ready();
  // One character over and without a line end: the server must act on the length alone.
  flooder->Send(std::string(kNcidLineMax + 1, 'x'));
  Pump();
  EXPECT_TRUE(flooder->WaitClosed(2000));
  // Only the client that broke the limit pays for it.
  EXPECT_FALSE(fine->Closed());
  EXPECT_EQ(server_->Clients(), 1);
  EXPECT_EQ(LoggedCount("NCID client 127.0.0.1 closed: line too long"), 1);
}

// A line that cannot be sent is kept for the client up to kNcidOutputMax bytes in all. The line
// here is 81 bytes long, so as many lines wait as 81 goes into that bound, and the next one drops
// the client.
TEST_F(NcidServerTest, AClientThatDoesNotReadIsDroppedNotWaitedFor) {
  StartServer();
  auto stuck = Ready();
  StickSends(EAGAIN);
  const CallOutcome call = Call("4165550100", "JOHN SMITH", CALL_ALLOWED, false);
  const size_t lineBytes = NcidCallLine(call).size();
  size_t kept = 0;
  // The second condition ends the loop even if the client is not dropped, so a broken bound fails
  // the checks below instead of running on.
  while (server_->Clients() == 1 && kept <= kNcidOutputMax / lineBytes) {
    PublishCall(call);
    // The line that causes the drop is not counted as kept.
    if (server_->Clients() == 1) kept++;
  }
  // Every line that fits waits; the one past the bound drops the client.
  EXPECT_EQ(server_->Clients(), 0);
  EXPECT_EQ(kept, kNcidOutputMax / lineBytes);
  EXPECT_TRUE(stuck->WaitClosed(2000));
  EXPECT_EQ(LoggedCount("NCID client 127.0.0.1 dropped: not reading"), 1);
  // The retry timer must go with its client, or the server would go on waking up for nobody.
  EXPECT_FALSE(loop_.RunNextTimer());
}

TEST_F(NcidServerTest, WaitingLinesGoOutOnceTheClientReadsAgainOrItIsDroppedAfterAWhile) {
  StartServer();
  auto slow = Ready();
  StickSends(EAGAIN);
  PublishCall(Call("4165550100", "JOHN SMITH", CALL_ALLOWED, false));
  EXPECT_EQ(After300(slow.get(), 50), Lines{});
  // As long as something waits, the server tries again at this interval.
  EXPECT_EQ(loop_.IntervalOf(server_.get(), 1), kNcidRetryMs);
  // It takes lines again before the limit.
  PlatMonotonicAdvance(kNcidStallMs - 1000);
  loop_.RunDueTimers();
  // Puts the real send back, so the next retry succeeds. One run of the timer must deliver the
  // line and then stop the timer.
  PlatSysReset();
  ASSERT_TRUE(loop_.RunNextTimer());
  EXPECT_EQ(After300(slow.get()),
            Lines{"CID: *DATE*03212024*TIME*1405*LINE*-*NMBR*4165550100*MESG*NONE*NAME*JOHN SMITH*"});
  EXPECT_EQ(server_->Clients(), 1);
  EXPECT_FALSE(loop_.RunNextTimer()) << "nothing waits: no timer";

  // A second wait by the same client. Its limit counts from this line, not from the first wait,
  // which was already a second short of the limit.
  StickSends(EAGAIN);
  PublishCall(Call("4165550100", "JOHN SMITH", CALL_ALLOWED, false));
  // The clock runs on for real as well (a sanitizer's build is slow): a
  // second short of the limit is still short of it.
  PlatMonotonicAdvance(kNcidStallMs - 1000);
  loop_.RunDueTimers();
  EXPECT_EQ(server_->Clients(), 1);
  // The next offer past the limit drops it.
  PlatMonotonicAdvance(1000);
  // The limit is checked when the timer runs, so the client stays until this retry.
  ASSERT_TRUE(loop_.RunNextTimer());
  EXPECT_EQ(server_->Clients(), 0);
  EXPECT_TRUE(slow->WaitClosed(2000));
  EXPECT_EQ(LoggedCount("NCID client 127.0.0.1 dropped: not reading"), 1);
}

// An error other than a full buffer is not retried: the client is gone by the time PublishCall
// returns, with no timer run. The log says disconnected rather than not reading.
TEST_F(NcidServerTest, AClientWhoseSendsFailIsDropped) {
  StartServer();
  auto client = Ready();
  StickSends(EPIPE);
  PublishCall(Call("4165550100", "JOHN SMITH", CALL_ALLOWED, false));
  EXPECT_EQ(server_->Clients(), 0);
  EXPECT_TRUE(client->WaitClosed(2000));
  EXPECT_EQ(LoggedCount("NCID client 127.0.0.1 disconnected"), 1);
}

// A client still in its start-up has its own limit and its own log line. The ready client next to
// it has nothing waiting, so the same passing of time does not touch it.
TEST_F(NcidServerTest, AStartUpNotTakenInTenSecondsClosesTheClientAnIdleOneStays) {
  StartServer();
  auto idle = Ready();
  // Set after the idle client is ready, so that only the second start-up gets stuck.
  StickSends(EAGAIN);
  auto stuck = Connect();
  ASSERT_TRUE(loop_.RunNextTimer());  // the HELLO window
  PlatMonotonicAdvance(kNcidStartupMs - 1000);
  loop_.RunDueTimers();
  EXPECT_EQ(server_->Clients(), 2);
  PlatMonotonicAdvance(1000);
  loop_.RunDueTimers();
  EXPECT_EQ(server_->Clients(), 1);
  EXPECT_TRUE(stuck->WaitClosed(2000));
  EXPECT_EQ(LoggedCount("NCID client 127.0.0.1 closed: start-up not taken"), 1) << ::testing::PrintToString(Logged());
  // Sends must work again before the call below can reach the idle client.
  PlatSysReset();

  // A client that says nothing for a day is kept, and costs no wake-up.
  EXPECT_FALSE(loop_.RunNextTimer());
  PlatMonotonicAdvance(24LL * 3600 * 1000);
  loop_.RunDueTimers();
  PublishCall(Call("4165550100", "JOHN SMITH", CALL_ALLOWED, false));
  EXPECT_EQ(After300(idle.get()).size(), 1u);
}

// A timer is set only while something is waiting. Neither a call that all five clients took at
// once nor an answered request may leave one behind.
TEST_F(NcidServerTest, IdleClientsSetNoTimer) {
  StartServer();
  std::vector<std::unique_ptr<NcidTestClient>> clients;
  for (int i = 0; i < 5; i++) clients.push_back(Ready());
  EXPECT_FALSE(loop_.RunNextTimer());
  PublishCall(Call("4165550100", "JOHN SMITH", CALL_ALLOWED, false));
  EXPECT_FALSE(loop_.RunNextTimer()) << "every line went out at once";
  clients[0]->Send("REQ: YO\r\n");
  Pump();
  EXPECT_FALSE(loop_.RunNextTimer());
}

// The second server asks for the port the first still holds. Start has to leave the system's error
// in place, since it is read back right after, and the log line shows it as a number: 98 is
// EADDRINUSE on Linux.
TEST_F(NcidServerTest, APortInUseIsReportedAndNothingListens) {
  StartServer();
  settings_.listenPort = server_->Port();
  NcidServer second(&loop_, settings_, &replay_);
  EXPECT_FALSE(second.Start());
  EXPECT_EQ(PlatLastError(), static_cast<unsigned>(EADDRINUSE));
  EXPECT_FALSE(second.Listening());
  LogNcidListenFailed(settings_);
  std::string expected = "NCID server cannot listen on 127.0.0.1:" +
                         std::to_string(settings_.listenPort) + ", return code 98";
  EXPECT_EQ(LoggedCount(expected), 1);

  NetworkSettings wrong;
  // This text is no address at all, so Start fails for another reason and the log names the
  // setting instead of an error code.
  ParseNetworkSettings("here", "", 1, &wrong);
  NcidServer third(&loop_, wrong, &replay_);
  EXPECT_FALSE(third.Start());
  LogNcidListenFailed(wrong);
  EXPECT_EQ(LoggedCount("NCID server off: listen= is not an address:port."), 1);
}

// A missing file gives the same defaults as empty settings: switched off, on loopback, at the
// default port.
TEST(NcidSettingsFile, TheSectionIsReadFromTheSettingsFile) {
  TempDir dir;
  NetworkSettings settings;
  ReadNetworkSettings(dir.File("missing.ini").c_str(), &settings);
  EXPECT_FALSE(settings.ncid);
  EXPECT_EQ(settings.listenAddress, kNetLoopback);
  EXPECT_EQ(settings.listenPort, kNcidDefaultPort);
  // The section's and the key's case differ from the usual spelling, and there are spaces around
  // the key and its equals sign. All of that must still be read.
  WriteFileBytes(dir.File("vexor.ini"),
                 "[common]\r\ncom=1\r\nncid=1\r\n[Network]\r\n NCID = 1\r\nlisten=192.168.1.10:3334\r\n"
                 "allow=192.168.1.0/24\r\n");
  ReadNetworkSettings(dir.File("vexor.ini").c_str(), &settings);
  EXPECT_TRUE(settings.ncid);
  EXPECT_EQ(settings.listenAddress, 0xC0A8010Au);
  EXPECT_EQ(settings.listenPort, 3334);
  EXPECT_TRUE(NetAllowed(settings, 0xC0A80163u));
  // The file's own list takes the place of loopback, so the machine itself is refused unless it is
  // listed.
  EXPECT_FALSE(NetAllowed(settings, kNetLoopback));
}

// A file that is missing gives false, an empty one gives true and no calls. That is the difference
// behind the server's 253 and 252.
TEST(NcidCallLogFile, TheNewestCompleteLinesOldestFirst) {
  TempDir dir;
  std::vector<ReplayedCall> calls;
  CallLogFileReplay missing(dir.File("call_log.txt"));
  EXPECT_FALSE(missing.Recent(10, &calls));
  WriteFileBytes(dir.File("call_log.txt"), "");
  CallLogFileReplay replay(dir.File("call_log.txt"));
  EXPECT_TRUE(replay.Recent(10, &calls));
  EXPECT_TRUE(calls.empty());
  const std::string lines[] = {
      "4165550100                03/21/24  14:05  FIRST",
      "P                         03/21/24  14:06  P",
      "6135550199                03/22/24  09:01  SPAM CALLER",
  };
  WriteFileBytes(dir.File("call_log.txt"),
                 lines[0] + "\r\n" + lines[1] + "\r\nnot a call\r\n" + lines[2] +
                     "\r\n4165550111                03/22/24  09:");
  // The limit counts complete lines, not calls. The last three complete ones are P, not a call and
  // SPAM CALLER, so two calls come back and FIRST is not fetched to fill the gap. Counting the
  // unfinished line as well would have pushed P out.
  ASSERT_TRUE(replay.Recent(3, &calls));
  // The last line is still being written; "not a call" is none.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_STREQ(calls[0].call.number, "P");
  EXPECT_STREQ(calls[1].call.number, "6135550199");
  EXPECT_STREQ(calls[1].call.date, "03/22/24");
  EXPECT_STREQ(calls[1].call.time, "09:01");
  EXPECT_STREQ(calls[1].call.name, "SPAM CALLER");
  // These lines say nothing about blocking, so a call read from this file is not marked as
  // blocked.
  EXPECT_FALSE(calls[1].blocked);
  // The record keeps P as it stands in the file; it becomes PRIVATE only when the line is made.
  // The line's name comes back empty and is shown as a hyphen.
  EXPECT_EQ(NcidLoggedCallLine("CIDLOG: ", calls[0].call, calls[0].line),
            "CIDLOG: *DATE*03212024*TIME*1406*LINE*-*NMBR*PRIVATE*MESG*NONE*NAME*PRIVATE*\r\n");
}

}  // namespace
