// The clock's test seams: sleeps that move the monotonic clock instead of
// sleeping, on the thread that asked for it alone.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace {

long long RealMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class SleepSeam : public ::testing::Test {
 protected:
  void TearDown() override { PlatSleepAdvancesClock(false); }
};

TEST_F(SleepSeam, ASleepMovesTheClockInsteadOfSleeping) {
  PlatSleepAdvancesClock(true);
  long long realBefore = RealMs();
  long long before = PlatMonotonicMs();
  PlatSleepMs(60000);
  PlatSleepMs(500);
  PlatSleepMs(0);
  PlatSleepMs(-20);
  EXPECT_GE(PlatMonotonicMs() - before, 60500);
  // A minute really slept would run into the test's own time limit first.
  EXPECT_LT(RealMs() - realBefore, 30000);

  PlatSleepAdvancesClock(false);
  realBefore = RealMs();
  PlatSleepMs(50);
  EXPECT_GE(RealMs() - realBefore, 50) << "off again: a real sleep";
}

TEST_F(SleepSeam, OtherThreadsStillSleep) {
  PlatSleepAdvancesClock(true);
  long long slept = 0;
  std::thread other([&slept] {
    long long before = RealMs();
    PlatSleepMs(200);
    slept = RealMs() - before;
  });
  other.join();
  EXPECT_GE(slept, 200);
}

}  // namespace
