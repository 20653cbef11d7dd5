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
