#include "platform/dos/clock.h"

#include <gtest/gtest.h>

// The PC timer count follows the whole monotonic clock, not a wrapped part of it.
TEST(PcTimerTicks, CountsFromTheWholeMonotonicTime) {
  int64_t before = dos::MonotonicNs();
  uint32_t ticks = dos::PcTimerTicks();
  int64_t after = dos::MonotonicNs();
  auto at = [](int64_t ns) { return uint32_t(double(ns) * dos::kPcTicksPerSecond / 1e9); };
  EXPECT_GE(ticks + 1, at(before));
  EXPECT_LE(ticks, at(after) + 1);
}

// The moment of a count is the first nanosecond at which the clock reads it, in
// both directions of the one conversion.
TEST(PcTimerTicks, MomentOfACountIsWhereItBegins) {
  for (uint64_t ticks : {uint64_t(1), uint64_t(17), uint64_t(18), uint64_t(1000),
                         (uint64_t(1) << 32) + 5}) {
    int64_t at = dos::MomentOfPcTicks(ticks);
    EXPECT_EQ(dos::PcTicksAt(at), ticks) << ticks;
    EXPECT_EQ(dos::PcTicksAt(at - 1), ticks - 1) << ticks;
  }
  EXPECT_EQ(dos::MsAt(dos::MomentOfMs(1234)), 1234u);
}
