#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/app_context.h"
#include "base/call_events.h"
#include "base/session.h"
#include "lists/list_files.h"
#include "modem/line_queue.h"
#include "modem/serial_port.h"
#include "platform/clock.h"
#include "platform/readiness.h"
#include "platform/serial.h"
#include "screening/call_driver.h"
#include "screening/call_tick.h"
#include "support/manual_loop.h"
#include "support/modemsim_fixture.h"
#include "support/recording_front_end.h"
#include "support/temp_dir.h"

namespace {

// An offline program with one blocked number, its driver on a loop the test
// turns.
class CallDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    PlatClockPin(1711029900);
    CallTickReset(session);
    UseDataFolder(session, dir.path());
    std::strcpy(session.app.answerCmd, "ATH1");
    std::strcpy(session.app.hangupCmd, "ATH0");
    std::strcpy(session.app.initCmds[0], "ATE0");
    session.offline = 1;
    WriteFileBytes(dir.File("block_numbers.txt"), "4165550000  01/02/20  TELEMARKETER\r\n");
    WriteFileBytes(dir.File("friend_numbers.txt"), "");
    WriteFileBytes(dir.File("block_names.txt"), "");
    SetFrontEnd(&ui);
    OpenLists(session);
    ASSERT_EQ(QueueInit(), 1);
  }
  void TearDown() override {
    driver.Stop();
    CloseLists(session);
    QueTerm();
    SetFrontEnd(nullptr);
    PlatClockUnpin();
  }
  void Queue(std::initializer_list<const char*> lines) {
    for (const char* line : lines) ASSERT_EQ(QueAdd(line), 1) << line;
  }
  // The program's own lines, without their time stamps.
  std::vector<std::string> Logged() {
    std::vector<std::string> texts;
    for (const std::string& line : ui.Lines()) {
      if (line.rfind("[", 0) == 0) texts.push_back(line.substr(11));
    }
    return texts;
  }
  bool Logs(const char* text) {
    for (const std::string& line : Logged()) {
      if (line == text) return true;
    }
    return false;
  }

  // The test's own run, offline; the drivers work on it.
  Session session{};
  TempDir dir;
  RecordingFrontEnd ui;
  ManualLoop loop;
  CallDriver driver{session, &loop};
};

TEST_F(CallDriverTest, TakesTheLinesQueuedBeforeItsStartAndThoseThatComeUntilItsStop) {
  Queue({"RING"});
  driver.Start();
  EXPECT_EQ(loop.IntervalOf(&driver, CallDriver::kTickTimer), kCallTickMs);
  EXPECT_EQ(loop.IntervalOf(&driver, CallDriver::kReinitTimer), kReinitTickMs);
  ASSERT_TRUE(loop.RunWake());
  EXPECT_EQ(Logged(), std::vector<std::string>{"RING"});

  // A line from another thread wakes the loop.
  std::thread([] { QueAdd("OK"); }).join();
  ASSERT_TRUE(loop.RunWake());
  EXPECT_EQ(Logged(), (std::vector<std::string>{"RING", "OK"}));

  driver.Stop();
  Queue({"RING"});
  EXPECT_FALSE(loop.WakePending());
  EXPECT_FALSE(loop.TimerActive(&driver, CallDriver::kTickTimer));
  EXPECT_FALSE(loop.TimerActive(&driver, CallDriver::kReinitTimer));
  EXPECT_EQ(QueCount(), 1);
}

TEST_F(CallDriverTest, ItsTimersRunTheHangUpCountdownAndTheHourlyTick) {
  driver.Start();
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 4165550000", "NAME = ANYONE"});
  loop.RunWake();
  EXPECT_EQ(session.hangupCountdown, 10);
  for (int i = 0; i < 10; i++) loop.Fire(&driver, CallDriver::kTickTimer);
  EXPECT_EQ(Logged().back(), "Hanging up.");
  EXPECT_EQ(session.hangupCountdown, -1);
  for (int hour = 1; hour <= 8; hour++) loop.Fire(&driver, CallDriver::kReinitTimer);
  EXPECT_EQ(Logged().back(), "Modem initialize failed!");
}

// A call without its NAME line is held: the driver's one-shot timer ends
// the hold at its deadline, unless the next line ends it first.
TEST_F(CallDriverTest, AHeldCallEndsAtItsDeadlineOrWithItsNextLine) {
  driver.Start();
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 6135552222"});
  loop.RunWake();
  EXPECT_TRUE(ui.calls.empty());
  ASSERT_TRUE(loop.OneShot(&driver, CallDriver::kHoldTimer));
  long long deadline = CallTickHoldDeadline(session);
  EXPECT_GE(deadline, PlatMonotonicMs());
  EXPECT_LE(loop.IntervalOf(&driver, CallDriver::kHoldTimer), 500);
  ASSERT_TRUE(loop.RunNextTimer());
  EXPECT_GE(PlatMonotonicMs(), deadline);
  ASSERT_EQ(ui.calls.size(), 1u);
  EXPECT_STREQ(ui.calls[0].call.name, "");
  EXPECT_FALSE(loop.TimerActive(&driver, CallDriver::kHoldTimer));

  Queue({"DATE = 0321", "TIME = 1406", "NMBR = 6135553333"});
  loop.RunWake();
  ASSERT_TRUE(loop.TimerActive(&driver, CallDriver::kHoldTimer));
  Queue({"NAME = LATE"});
  loop.RunWake();
  ASSERT_EQ(ui.calls.size(), 2u);
  EXPECT_STREQ(ui.calls[1].call.name, "LATE");
  EXPECT_FALSE(loop.TimerActive(&driver, CallDriver::kHoldTimer));
}

// A box shown inside the line handling runs a nested loop; what fires in
// there (the wake-up for the next call's lines, the tick, the hourly tick)
// must not run the tick inside the one that is running. The lines and the
// hourly tick follow once it has returned; the tick is not made up.
TEST_F(CallDriverTest, NothingRunsInsideARunAndWhatWaitedFollowsIt) {
  struct NestedLoop : CallSubscriber {
    void CallCompleted(const CallOutcome&) override {
      if (entries++ > 0) return;
      for (const char* line : {"DATE = 0321", "TIME = 1406", "NMBR = 6135552222", "NAME = B"})
        QueAdd(line);
      loop->RunWake();
      loop->Fire(driver, CallDriver::kTickTimer);
      loop->Fire(driver, CallDriver::kReinitTimer);
      entriesInside = entries;
      reinitInside = session->reinitCount;
    }
    const Session* session;
    ManualLoop* loop;
    CallDriver* driver;
    int entries = 0;
    int entriesInside = 0;
    int reinitInside = -1;
  } nested;
  nested.session = &session;
  nested.loop = &loop;
  nested.driver = &driver;
  SubscribeCalls(&nested);
  driver.Start();
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 6135559999", "NAME = A"});
  loop.RunWake();
  UnsubscribeCalls(&nested);
  // Inside: neither the wake-up nor the tick took the second call, and the
  // hour was not counted yet.
  EXPECT_EQ(nested.entriesInside, 1);
  EXPECT_EQ(nested.reinitInside, 0);
  // After: the run under way took the second call once the listener had
  // returned, then the hourly tick ran; the wake-up that came meanwhile is
  // passed on to the loop.
  ASSERT_EQ(nested.entries, 2);
  ASSERT_EQ(ui.calls.size(), 2u);
  EXPECT_STREQ(ui.calls[1].call.name, "B");
  EXPECT_EQ(session.reinitCount, 1);
  EXPECT_TRUE(loop.WakePending());
}

TEST_F(CallDriverTest, AStopInsideARunEndsItThere) {
  struct Stopper : CallSubscriber {
    void CallCompleted(const CallOutcome&) override { driver->Stop(); }
    CallDriver* driver;
  } stopper;
  stopper.driver = &driver;
  SubscribeCalls(&stopper);
  driver.Start();
  Queue({"DATE = 0321", "TIME = 1405", "NMBR = 6135552222", "NAME = A"});
  Queue({"DATE = 0321", "TIME = 1406", "NMBR = 6135553333"});
  loop.RunWake();
  UnsubscribeCalls(&stopper);
  EXPECT_FALSE(driver.Running());
  // The second call's lines were taken by the run that was under way, but
  // nothing follows it: no hold timer, no wake-up, no ticks.
  EXPECT_FALSE(loop.TimerActive(&driver, CallDriver::kHoldTimer));
  EXPECT_FALSE(loop.TimerActive(&driver, CallDriver::kTickTimer));
  EXPECT_FALSE(loop.WakePending());
  EXPECT_GE(CallTickHoldDeadline(session), 0);  // left for the close to take
}

// vexord's driver reads the device on its loop: the receive thread that
// carried the init commands' replies ends, and a line is taken in the very
// turn its bytes are read, with no wake-up in between. The window's driver
// leaves the reading to the thread.
TEST_F(CallDriverTest, ADriverThatReadsTheDeviceTakesALineInTheTurnItArrives) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  MapComPorts({{3, pty.Device()}});
  ASSERT_EQ(OpenSerialPort(&session.app, 3), 1);
  StartRxThread(&session.app);
  int fd = PlatSerialFd(session.app.port);
  int threads = CountThreads();

  driver.Start();
  EXPECT_EQ(loop.WatcherOf(fd), nullptr);
  EXPECT_NE(session.app.rxThread.load(), nullptr);
  driver.Stop();

  CallDriver reader(session, &loop, CallDriver::kReadOnLoop);
  reader.Start();
  EXPECT_EQ(loop.WatcherOf(fd), &reader);
  EXPECT_EQ(session.app.rxThread.load(), nullptr);
  EXPECT_EQ(CountThreads(), threads - 1);
  ASSERT_TRUE(loop.RunWake());  // the start's own

  pty.Send("RING\r\n\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 41655");
  PlatReadiness ready{fd, 0};
  ASSERT_EQ(PlatWaitReadable(&ready, 1, 2000), 1);
  reader.Readable(fd);
  EXPECT_EQ(Logged(), (std::vector<std::string>{"RING", "DATE = 0321", "TIME = 1405"}));
  pty.Send("50000\r\n");
  ASSERT_EQ(PlatWaitReadable(&ready, 1, 2000), 1);
  reader.Readable(fd);
  EXPECT_TRUE(Logs("NMBR = 4165550000")) << "a line the loop began is finished by the next read";

  // The device goes: the reading ends as the thread's would, and the loop
  // no longer watches it.
  pty.Vanish();
  ASSERT_EQ(PlatWaitReadable(&ready, 1, 2000), 1);
  reader.Readable(fd);
  EXPECT_EQ(loop.WatcherOf(fd), nullptr);
  EXPECT_EQ(session.app.rxFailed.load(), 1);
  EXPECT_NE(session.app.rxEndError.load(), 0);
  reader.Stop();
  CloseSerialPort(&session.app);
}

}  // namespace
