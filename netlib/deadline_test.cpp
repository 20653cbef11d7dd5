#include "netlib/deadline.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "netlib/datagram.h"
#include "netlib/stream.h"
#include "platform/clock/testing/fake_clock.h"
#include "platform/wait/wait.h"

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr DeadlineClock kTicks = DeadlineClock::PcTimerTicks;

class Deadlines : public ::testing::Test {
 protected:
  // The first nanosecond at which the PC timer reads `ticks`.
  static int64_t AtTicks(uint64_t ticks) {
    return int64_t((static_cast<unsigned __int128>(ticks) * 65536 * 1'000'000'000 + 1193179) /
                   1193180);
  }
  timing::FakeClock clock{5'000 * kMs};
};

TEST_F(Deadlines, MillisecondDeadlines) {
  TickTime d = DeadlineAfterSeconds(2);
  EXPECT_EQ(d, TickCount() + 2000);
  EXPECT_EQ(TimeRemaining(d), 2000);
  clock.AdvanceNs(1999 * kMs);
  EXPECT_FALSE(DeadlinePassed(d));
  clock.AdvanceNs(kMs);
  EXPECT_TRUE(DeadlinePassed(d));
  clock.AdvanceNs(10 * kMs);
  EXPECT_EQ(TimeRemaining(d), -10);
  EXPECT_TRUE(DeadlinePassed(DeadlineAfterSeconds(0)));  // passed at once
  EXPECT_TRUE(DeadlinePassed(DeadlineAfterMs(-5)));
  EXPECT_EQ(TimeRemaining(DeadlineAfterMs(250)), 250);
}

TEST_F(Deadlines, ARoundReadsTheClockOnce) {
  TickTime d = DeadlineAfterSeconds(1, kTicks);
  clock.AdvanceNs(0);  // the clock moved: read afresh
  int readings = clock.readings;
  for (int i = 0; i < 5; ++i) DeadlinePassed(d, kTicks);
  TimeRemaining(DeadlineAfterMs(300, kTicks), kTicks);
  TimeRemaining(DeadlineAfterMs(300));
  TickCount();
  ClockTicks();
  EXPECT_EQ(clock.readings, readings + 1);
}

// A reading is kept across yields that return at once, never for more than
// kYieldsPerReading of them; a sleep, and moving the clock, renew it.
TEST_F(Deadlines, AReadingIsRenewedWithinTheBound) {
  clock.AdvanceNs(0);
  TickCount();
  int readings = clock.readings;
  for (int i = 1; i < timing::kYieldsPerReading; ++i) {
    idle::Found();
    idle::Yield();  // returns at once
    TickCount();
  }
  EXPECT_EQ(clock.readings, readings);
  idle::Found();
  idle::Yield();  // the bound
  TickCount();
  EXPECT_EQ(clock.readings, readings + 1);
  clock.AdvanceNs(kMs);
  EXPECT_EQ(TickCount(), 5'001u) << "a moved clock is read afresh";

  clock.stepPerReadingNs = kMs;  // time passes unseen by the kept reading
  clock.AdvanceNs(0);
  uint32_t seen = TickCount();
  int yields = 0;
  for (; TickCount() == seen && yields <= timing::kYieldsPerReading; ++yields) {
    idle::Found();
    idle::Yield();
  }
  EXPECT_EQ(yields, timing::kYieldsPerReading);

  // A round that sleeps (here until a deadline) starts the next with a fresh reading.
  clock.stepPerReadingNs = 0;
  clock.SetMs(6'000);
  int silent[2];
  ASSERT_EQ(pipe(silent), 0);
  TickTime d = DeadlineAfterMs(5);
  idle::Found();
  idle::Yield();
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(DeadlinePassed(d));
    idle::Want(silent[0], POLLIN);
    idle::Yield();  // the second comes round and sleeps until the deadline
  }
  idle::Forget(silent[0]);
  close(silent[0]);
  close(silent[1]);
  EXPECT_EQ(clock.NowMs(), 6'005u);
  EXPECT_TRUE(DeadlinePassed(d));
}

TEST_F(Deadlines, KeepWorkingAcrossTheCounterWrap) {
  clock.SetNs((int64_t(UINT32_MAX) - 500) * kMs);  // 500 ms before the count wraps
  TickTime d = DeadlineAfterSeconds(1);
  EXPECT_LT(d, TickCount());  // the deadline itself has wrapped
  EXPECT_FALSE(DeadlinePassed(d));
  clock.AdvanceNs(600 * kMs);  // the count has wrapped, the deadline not yet reached
  EXPECT_LT(TickCount(), 200u);
  EXPECT_EQ(TimeRemaining(d), 400);
  clock.AdvanceNs(400 * kMs);
  EXPECT_TRUE(DeadlinePassed(d));
}

struct TickCase {
  int32_t seconds;
  uint32_t ticks;  // round(s x 18.20648193359375)
};

TEST_F(Deadlines, PcTimerTicksRoundToNearest) {
  clock.SetNs(AtTicks(1000));
  ASSERT_EQ(ClockTicks(), 1000u);
  ASSERT_EQ(DeadlineClockNow(kTicks), 1000u);
  const TickCase cases[] = {{0, 0}, {1, 18}, {2, 36}, {3, 55}, {5, 91}, {30, 546}, {-1, uint32_t(-18)}};
  for (const TickCase& c : cases)
    EXPECT_EQ(DeadlineAfterSeconds(c.seconds, kTicks) - 1000u, c.ticks) << c.seconds;
}

TEST_F(Deadlines, PcTimerDeadline) {
  clock.SetNs(AtTicks(50));
  TickTime d = DeadlineAfterSeconds(1, kTicks);  // 18 ticks
  clock.SetNs(AtTicks(67));
  EXPECT_EQ(TimeRemaining(d, kTicks), 1);
  clock.SetNs(AtTicks(68) - 1);
  EXPECT_FALSE(DeadlinePassed(d, kTicks));
  clock.SetNs(AtTicks(68));
  EXPECT_TRUE(DeadlinePassed(d, kTicks));
  // The millisecond count goes on beside it.
  EXPECT_EQ(TickCount(), uint32_t(clock.NowNs() / kMs));
}

TEST_F(Deadlines, PcTimerCountsTheWholeMonotonicTime) {
  // Past 2^32 ns (4.3 s) the tick count must keep growing, not start again.
  clock.SetNs(3'000 * kMs);
  uint32_t before = ClockTicks();
  clock.SetNs(10'000 * kMs);
  EXPECT_NEAR(double(ClockTicks() - before), 7 * 18.20648193359375, 1.0);
}

}  // namespace

namespace {

// A polling loop that makes zero-wait calls (each with a wait of 0 seconds, a
// deadline passed at once) while it waits for its own deadline must still sleep.
TEST(DeadlineWaits, ZeroWaitCallsDoNotKeepTheLoopAwake) {
  NetSocket datagram, listener, stream;
  ASSERT_TRUE(OpenDatagram(0x0100007F, 0, 9, datagram, NetOptions{}));  // 127.0.0.1
  ASSERT_TRUE(ConnectStream(0, 0, 0, true, listener, NetOptions{}));
  TickTime own = DeadlineAfterMs(150);
  int rounds = 0;
  uint8_t buffer[16];
  uint16_t got = 0;
  while (!DeadlinePassed(own)) {
    ReceiveDatagram(buffer, sizeof buffer, 0, got, datagram);
    AcceptConnection(0, listener);
    idle::Yield();
    ++rounds;
  }
  EXPECT_LT(rounds, 20);  // a loop kept awake goes round thousands of times
  CloseSocket(datagram);
  CloseSocket(listener);
}

}  // namespace
