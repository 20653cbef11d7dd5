#include "netlib/deadline.h"

#include <gtest/gtest.h>

#include "platform/wait/wait.h"

namespace {

constexpr int64_t kMs = 1'000'000;

class Deadlines : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMonotonicClock([this] { return nowNs; });
  }
  void TearDown() override {
    SetMonotonicClock({});
    UseDeadlineClock(DeadlineClock::Milliseconds);
  }
  // The first nanosecond at which the PC timer reads `ticks`.
  static int64_t AtTicks(uint64_t ticks) {
    return int64_t((static_cast<unsigned __int128>(ticks) * 65536 * 1'000'000'000 + 1193179) /
                   1193180);
  }
  int64_t nowNs = 5'000 * kMs;
};

TEST_F(Deadlines, MillisecondDeadlines) {
  TickTime d = DeadlineAfterSeconds(2);
  EXPECT_EQ(d, TickCount() + 2000);
  EXPECT_EQ(TimeRemaining(d), 2000);
  nowNs += 1999 * kMs;
  EXPECT_FALSE(DeadlinePassed(d));
  nowNs += kMs;
  EXPECT_TRUE(DeadlinePassed(d));
  nowNs += 10 * kMs;
  EXPECT_EQ(TimeRemaining(d), -10);
  EXPECT_TRUE(DeadlinePassed(DeadlineAfterSeconds(0)));  // passed at once
  EXPECT_TRUE(DeadlinePassed(DeadlineAfterMs(-5)));
  EXPECT_EQ(TimeRemaining(DeadlineAfterMs(250)), 250);
}

TEST_F(Deadlines, KeepWorkingAcrossTheCounterWrap) {
  nowNs = (int64_t(UINT32_MAX) - 500) * kMs;  // 500 ms before the count wraps
  TickTime d = DeadlineAfterSeconds(1);
  EXPECT_LT(d, TickCount());  // the deadline itself has wrapped
  EXPECT_FALSE(DeadlinePassed(d));
  nowNs += 600 * kMs;  // the count has wrapped, the deadline not yet reached
  EXPECT_LT(TickCount(), 200u);
  EXPECT_EQ(TimeRemaining(d), 400);
  nowNs += 400 * kMs;
  EXPECT_TRUE(DeadlinePassed(d));
}

struct TickCase {
  int32_t seconds;
  uint32_t ticks;  // round(s x 18.20648193359375)
};

TEST_F(Deadlines, PcTimerTicksRoundToNearest) {
  UseDeadlineClock(DeadlineClock::PcTimerTicks);
  nowNs = AtTicks(1000);
  ASSERT_EQ(ClockTicks(), 1000u);
  ASSERT_EQ(DeadlineClockNow(), 1000u);
  const TickCase cases[] = {{0, 0}, {1, 18}, {2, 36}, {3, 55}, {5, 91}, {30, 546}, {-1, uint32_t(-18)}};
  for (const TickCase& c : cases)
    EXPECT_EQ(DeadlineAfterSeconds(c.seconds) - 1000u, c.ticks) << c.seconds;
}

TEST_F(Deadlines, PcTimerDeadline) {
  UseDeadlineClock(DeadlineClock::PcTimerTicks);
  nowNs = AtTicks(50);
  TickTime d = DeadlineAfterSeconds(1);  // 18 ticks
  nowNs = AtTicks(67);
  EXPECT_EQ(TimeRemaining(d), 1);
  nowNs = AtTicks(68) - 1;
  EXPECT_FALSE(DeadlinePassed(d));
  nowNs = AtTicks(68);
  EXPECT_TRUE(DeadlinePassed(d));
  // The millisecond count goes on beside it.
  EXPECT_EQ(TickCount(), uint32_t(nowNs / kMs));
}

TEST_F(Deadlines, PcTimerCountsTheWholeMonotonicTime) {
  // Past 2^32 ns (4.3 s) the tick count must keep growing, not start again.
  nowNs = 3'000 * kMs;
  uint32_t before = ClockTicks();
  nowNs = 10'000 * kMs;
  EXPECT_NEAR(double(ClockTicks() - before), 7 * 18.20648193359375, 1.0);
}

}  // namespace

namespace {

// A polling loop that makes zero-wait calls (each a deadline of 0 seconds,
// passed at once) while it waits for its own deadline must still sleep.
TEST(DeadlineWaits, ZeroWaitCallsDoNotKeepTheLoopAwake) {
  TickTime own = DeadlineAfterMs(150);
  int rounds = 0;
  while (!DeadlinePassed(own)) {
    DeadlinePassed(DeadlineAfterSeconds(0));
    idle::Yield();
    ++rounds;
  }
  EXPECT_LT(rounds, 20);  // a loop kept awake goes round thousands of times
}

}  // namespace
