#include "platform/clock/clock.h"

#include <gtest/gtest.h>

// The PC timer count follows the whole monotonic clock, not a wrapped part of it.
TEST(PcTimerTicks, CountsFromTheWholeMonotonicTime) {
  int64_t before = timing::MonotonicNs();
  uint32_t ticks = timing::PcTimerTicks();
  int64_t after = timing::MonotonicNs();
  auto at = [](int64_t ns) { return uint32_t(double(ns) * timing::kPcTicksPerSecond / 1e9); };
  EXPECT_GE(ticks + 1, at(before));
  EXPECT_LE(ticks, at(after) + 1);
}

// The moment of a count is the first nanosecond at which the clock reads it, in
// both directions of the one conversion.
TEST(PcTimerTicks, MomentOfACountIsWhereItBegins) {
  for (uint64_t ticks : {uint64_t(1), uint64_t(17), uint64_t(18), uint64_t(1000),
                         (uint64_t(1) << 32) + 5}) {
    int64_t at = timing::MomentOfPcTicks(ticks);
    EXPECT_EQ(timing::PcTicksAt(at), ticks) << ticks;
    EXPECT_EQ(timing::PcTicksAt(at - 1), ticks - 1) << ticks;
  }
  EXPECT_EQ(timing::MsAt(timing::MomentOfMs(1234)), 1234u);
}
