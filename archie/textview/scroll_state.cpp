/*
 * Converts client sizes to page steps and sends each move through ScrollTo, which clamps it.
 */
#include "archie/textview/scroll_state.h"

#include <algorithm>

namespace {

int32_t PageOf(int32_t extent, int32_t unit) {
  if (unit <= 0) return 0;
  // 161 pixels at 8 per column: 162 / 8 - 1 = 19.
  return std::max(0, (extent + 1) / unit - 1);
}

}  // namespace

void ScrollState::SetPageSizes(int32_t clientWidth, int32_t clientHeight) {
  xPage = PageOf(clientWidth, xUnit);
  yPage = PageOf(clientHeight, yUnit);
}

void ScrollState::SetRange(int32_t x, int32_t y) {
  xRange = std::max(0, x);
  yRange = std::max(0, y);
  // Pulls the position into a range that shrank; ranges of at least 0 keep clamp's bounds in
  // order.
  ScrollTo(xPos, yPos);
}

bool ScrollState::ScrollTo(int32_t x, int32_t y) {
  int32_t newX = std::clamp(x, 0, xRange);
  int32_t newY = std::clamp(y, 0, yRange);
  bool moved = newX != xPos || newY != yPos;
  xPos = newX;
  yPos = newY;
  return moved;
}

bool ScrollState::ScrollBy(int32_t dx, int32_t dy) { return ScrollTo(xPos + dx, yPos + dy); }
