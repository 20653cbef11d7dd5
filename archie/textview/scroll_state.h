#pragma once
// The scroller of a text view: position, unit sizes, page sizes and ranges, in units.
#include <cstdint>

struct ScrollState {
  int32_t xPos = 0, yPos = 0;    // first column and first line shown
  int32_t xUnit = 8, yUnit = 16;  // pixels per column and per line
  int32_t xRange = 0, yRange = 0;  // the largest positions
  int32_t xPage = 0, yPage = 0;    // units moved by a page
  bool autoScroll = true;          // scroll while the mouse is held outside the view

  // Page sizes from the client area: (extent + 1) div unit - 1, at least 0.
  void SetPageSizes(int32_t clientWidth, int32_t clientHeight);
  // New ranges (negative counts as 0); the position is clamped to them.
  void SetRange(int32_t x, int32_t y);
  // Clamped to 0 .. range; true when the position changed.
  bool ScrollTo(int32_t x, int32_t y);
  bool ScrollBy(int32_t dx, int32_t dy);
};
