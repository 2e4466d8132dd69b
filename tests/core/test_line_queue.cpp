/*
 * Exercises the bounded queue that passes text lines from one thread to another in order. QueAdd
 * and QueGet answer 1 or 0 without waiting for room or for a line, so callers try again
 * themselves. The queue is not tied to an object: QueueInit must come before use and QueTerm after
 * it, and each fixture test therefore has to end with a queue that TearDown can free. Lock
 * failures are forced through PlatMutexFaultsRef, and the log in the temporary folder shows which
 * results are reported and which stay silent.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "base/app_context.h"
#include "base/session.h"
#include "modem/line_queue.h"
#include "platform/clock.h"
#include "platform/mutex.h"
#include "support/temp_dir.h"

namespace {

class LineQueue : public ::testing::Test {
 protected:
  // The data folder comes first so that messages from QueueInit onwards go to this test's own log.
  void SetUp() override {
    UseDataFolder(session, dir.path());
    ASSERT_EQ(QueueInit(), 1);
  }
  void TearDown() override {
    // Cleared before QueTerm, which with a forced lock failure would free nothing.
    PlatMutexFaultsRef() = PlatMutexFaults{};
    QueTerm();
  }
  std::string Log() { return ReadFileBytes(dir.File("vexor_log.txt")); }
  std::string Get() {
    char buffer[kQueueLineMax + 1];
    if (!QueGet(buffer)) return "<none>";
    return buffer;
  }
  Session session{};
  TempDir dir;
};

TEST_F(LineQueue, RefusesEmptyTextAndCutsLongOnes) {
  EXPECT_EQ(QueAdd(""), 0);
  EXPECT_EQ(QueCount(), 0);
  std::string long_line(200, 'z');
  // Marks index 127, the last character that fits in 128. Finding it at the end shows that the cut
  // is neither early nor late.
  long_line[127] = 'E';
  EXPECT_EQ(QueAdd(long_line.c_str()), 1);
  std::string got = Get();
  EXPECT_EQ(got.size(), 128u);
  EXPECT_EQ(got.back(), 'E');
  EXPECT_EQ(Get(), "<none>");
  EXPECT_EQ(Log(), "");  // neither the refusal nor the empty get logs
}

TEST_F(LineQueue, SixteenSlotsThenRefusalUntilOneIsTaken) {
  // The number is written out here, so a change of the queue's size fails this test.
  for (int i = 0; i < 16; i++) EXPECT_EQ(QueAdd(std::to_string(i).c_str()), 1) << i;
  EXPECT_EQ(QueAdd("seventeenth"), 0);
  EXPECT_EQ(Get(), "0");
  EXPECT_EQ(QueAdd("after"), 1);
  for (int i = 1; i < 16; i++) EXPECT_EQ(Get(), std::to_string(i));
  EXPECT_EQ(Get(), "after");
  EXPECT_EQ(Log(), "");
}

TEST_F(LineQueue, FreeSlotsFollowTheQueueAndNeverLog) {
  EXPECT_EQ(QueFree(), kQueueSlots);
  for (int i = 0; i < kQueueSlots; i++) {
    ASSERT_EQ(QueAdd(std::to_string(i).c_str()), 1);
    EXPECT_EQ(QueFree(), kQueueSlots - 1 - i);
  }
  EXPECT_EQ(QueAdd("refused"), 0);
  EXPECT_EQ(QueFree(), 0);
  EXPECT_EQ(Get(), "0");
  EXPECT_EQ(QueFree(), 1);
  // A lock it cannot have is no room, and no message: the caller asks again.
  PlatMutexFaultsRef().forcedWait = PLAT_WAIT_TIMEOUT;
  EXPECT_EQ(QueFree(), -1);
  PlatMutexFaultsRef() = PlatMutexFaults{};
  EXPECT_EQ(QueFree(), 1);
  // Takes out the fifteen lines that are left, after which every slot must be free again.
  while (Get() != "<none>") {
  }
  EXPECT_EQ(QueFree(), kQueueSlots);
  EXPECT_EQ(Log(), "");
}

TEST_F(LineQueue, OrderHoldsAcrossTheWrap) {
  // Ten lines ahead, then twenty added and taken alternately: the slots wrap
  // from 15 to 0 on the way.
  std::vector<std::string> expected;
  for (int i = 0; i < 30; i++) expected.push_back("line " + std::to_string(i));
  std::vector<std::string> out;
  for (int i = 0; i < 10; i++) ASSERT_EQ(QueAdd(expected[i].c_str()), 1);
  // Each round adds one line and takes one, so the queue never holds more than eleven and no add
  // can be refused, while the thirty adds run past the sixteen slots.
  for (int i = 10; i < 30; i++) {
    ASSERT_EQ(QueAdd(expected[i].c_str()), 1);
    out.push_back(Get());
  }
  while (QueCount() > 0) out.push_back(Get());
  EXPECT_EQ(out, expected);
}

TEST_F(LineQueue, TermFreesQueuedLines) {
  // The sanitizer build reports a leak or a double free if this goes wrong.
  QueAdd("one");
  QueAdd("two");
  QueAdd("three");
  EXPECT_EQ(QueTerm(), 1);
  // QueTerm took the lock along with the lines, so the queue has to be made again before it can be
  // counted.
  ASSERT_EQ(QueueInit(), 1);
  EXPECT_EQ(QueCount(), 0);
  EXPECT_EQ(QueTerm(), 1);
  // Leaves a queue for TearDown, which calls QueTerm once more.
  ASSERT_EQ(QueueInit(), 1);
}

// A queue made again after QueTerm, wherever the old one had got to, gives
// back what is added to it next.
TEST_F(LineQueue, MadeAgainAfterTermStartsEmpty) {
  for (const char* line : {"ONE", "TWO", "THREE"}) ASSERT_EQ(QueAdd(line), 1);
  char line[kQueueLineMax + 1];
  // Taking one of three leaves the queue part way along its slots with two lines waiting, so both
  // the position and the count have to start afresh.
  ASSERT_EQ(QueGet(line), 1);
  ASSERT_EQ(QueTerm(), 1);
  ASSERT_EQ(QueueInit(), 1);
  EXPECT_EQ(QueCount(), 0);
  ASSERT_EQ(QueAdd("FRESH"), 1);
  ASSERT_EQ(QueGet(line), 1);
  EXPECT_STREQ(line, "FRESH");
  EXPECT_EQ(QueGet(line), 0);
}

TEST_F(LineQueue, LockFailuresAreLoggedWithTheirOperation) {
  // Queued before the faults, to show at the end that none of the failed calls removed it.
  QueAdd("kept");
  struct Case {
    PlatWaitResult wait;
    unsigned error;
    const char* expected;
  } cases[] = {
      {PLAT_WAIT_TIMEOUT, 0,
       "QueAdd: WaitForSingleObject timed out.\r\n"
       "QueGet: WaitForSingleObject timed out.\r\n"
       "QueTerm: WaitForSingleObject timed out.\r\n"},
      {PLAT_WAIT_FAILED, 22,
       "QueAdd: WaitForSingleObject failed, rc = 22\r\n"
       "QueGet: WaitForSingleObject failed, rc = 22\r\n"
       "QueTerm: WaitForSingleObject failed, rc = 22\r\n"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir.File("vexor_log.txt"), "");
    // Applies to every lock from here on, so all three operations below fail in the same way.
    PlatMutexFaultsRef().forcedWait = c.wait;
    PlatMutexFaultsRef().forcedError = c.error;
    EXPECT_EQ(QueAdd("lost"), 0);
    char buffer[kQueueLineMax + 1];
    EXPECT_EQ(QueGet(buffer), 0);
    EXPECT_EQ(QueTerm(), 0);  // nothing freed, the lock remains
    PlatMutexFaultsRef() = PlatMutexFaults{};
    std::string log = Log();
    // Strip the time stamps.
    std::string bare;
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find('\n', at);
      // A stamp is 20 characters. The length counts from behind it up to and including the LF, so
      // the CR LF stays in the comparison.
      bare += log.substr(at + 20, end + 1 - at - 20);
      at = end + 1;
    }
    EXPECT_EQ(bare, c.expected);
  }
  // "lost" was refused in both rounds, and the failed QueTerm left this line in place.
  EXPECT_EQ(Get(), "kept");
}

// Stands outside the fixture, whose SetUp requires QueueInit to succeed.
TEST(LineQueueInit, CreateFailureIsLogged) {
  Session session{};
  TempDir dir;
  UseDataFolder(session, dir.path());
  PlatMutexFaultsRef().createFails = 12;
  EXPECT_EQ(QueueInit(), 0);
  // There is no TearDown here to clear the fault for the tests that follow.
  PlatMutexFaultsRef() = PlatMutexFaults{};
  std::string log = ReadFileBytes(dir.File("vexor_log.txt"));
  // substr throws when it starts past the end, so a log that is too short has to end the test
  // first.
  ASSERT_GT(log.size(), 20u);
  EXPECT_EQ(log.substr(20), "QueueInit: CreateMutex failed, rc = 12\r\n");
}

TEST_F(LineQueue, ProducerThreadAndConsumerMeetInOrder) {
  const int total = 2000;
  std::thread producer([] {
    for (int i = 0; i < total;) {
      // The number moves on only when its line was accepted; a full queue means the same line is
      // tried again, so none is skipped.
      if (QueAdd(std::to_string(i).c_str())) {
        i++;
      } else {
        std::this_thread::yield();
      }
    }
  });
  int next = 0;
  char buffer[kQueueLineMax + 1];
  while (next < total) {
    // An empty queue just means another try. With next counting up by one, a lost, repeated or
    // swapped line fails at once.
    if (QueGet(buffer)) {
      ASSERT_EQ(std::string(buffer), std::to_string(next));
      next++;
    }
  }
  producer.join();
  EXPECT_EQ(QueCount(), 0);
}

}  // namespace
