#include "platform/window/frame_pacer.h"

#include <gtest/gtest.h>

namespace win {
namespace {

constexpr int64_t kMs = 1'000'000;

TEST(FramePacer, PaintsTheFirstUpdateOfAFrameAtOnceAndLeavesTheRestForLater) {
  struct Case {
    int64_t atNs;
    bool merged, each;  // painted now: with merging, and painting every update
  } cases[] = {
      {0, true, true},           // the first update ever
      {5 * kMs, false, true},    // within the frame the first one started
      {15 * kMs, false, true},
      {16 * kMs, true, true},    // a frame after the last paint
      {17 * kMs, false, true},
      {900 * kMs, true, true},   // after a quiet while: at once again
  };
  FramePacer merged(true), each(false);
  for (const Case& c : cases) {
    EXPECT_EQ(merged.PaintNow(c.atNs), c.merged) << c.atNs;
    EXPECT_EQ(each.PaintNow(c.atNs), c.each) << c.atNs;
  }
}

}  // namespace
}  // namespace win
