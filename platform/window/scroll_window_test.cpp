#include "platform/window/scroll_window.h"

#include <gtest/gtest.h>

namespace win {
namespace {

TEST(AutoScrollStep, MovesTowardsAMouseOutsideTheClientAreaFasterFartherOut) {
  struct Case {
    int x, y;
    int32_t dx, dy;
  } cases[] = {
      {50, 50, 0, 0},    // inside: nothing
      {0, 0, 0, 0},      // the top left pixel is inside
      {50, -1, 0, -1},   // just above
      {50, -40, 0, -3},  // 40 pixels above with 16-pixel lines
      {50, 100, 0, 1},   // the first row below (client height 100)
      {-1, 50, -1, 0},
      {200, 130, 1, 2},  // right of the 200-pixel width and below
  };
  for (const Case& c : cases) {
    int32_t dx = 99, dy = 99;
    AutoScrollStep(c.x, c.y, 200, 100, 8, 16, dx, dy);
    EXPECT_EQ(dx, c.dx) << c.x << "," << c.y;
    EXPECT_EQ(dy, c.dy) << c.x << "," << c.y;
  }
}

TEST(VirtualKeyOf, MapsTheViewsKeysAndLeavesOthersWithout) {
  EXPECT_EQ(VirtualKeyOf(0xff55), VK_PRIOR);   // FL_Page_Up
  EXPECT_EQ(VirtualKeyOf(0xff56), VK_NEXT);    // FL_Page_Down
  EXPECT_EQ(VirtualKeyOf(0xff63), VK_INSERT);  // FL_Insert
  EXPECT_EQ(VirtualKeyOf('q'), unsigned('Q'));
  EXPECT_EQ(VirtualKeyOf(0xffbe), 0u);         // F1
}

}  // namespace
}  // namespace win
