/*
 * Measures text by multiplication and turns each repaint, scroller or beep request into a count or
 * a stored rectangle, drawing nothing. A test builds the model on it, calls Forget to drop what
 * the setup caused, then acts and reads the public members.
 */
#pragma once
// A fixed-pitch surface that records what the model asks of its window.
#include <string>
#include <string_view>
#include <vector>

#include "archie/textview/textview_model.h"

class FakeSurface : public TextViewSurface {
 public:
  explicit FakeSurface(int32_t charWidth = 8) : charWidth(charWidth) {}

  int32_t TextWidth(std::string_view text) override { return int32_t(text.size()) * charWidth; }
  void Invalidate(const ViewRect& area) override { invalidated.push_back(area); }
  void InvalidateAll() override { ++wholeRepaints; }
  void UpdateNow() override { ++updates; }
  void ScrollerChanged() override { ++scrollerChanges; }
  void Beep() override { ++beeps; }

  // Leaves charWidth alone, since widths the model has already measured depend on it.
  void Forget() {
    invalidated.clear();
    wholeRepaints = updates = scrollerChanges = beeps = 0;
  }

  int32_t charWidth;
  std::vector<ViewRect> invalidated;
  int wholeRepaints = 0, updates = 0, scrollerChanges = 0, beeps = 0;
};

// The lines of the view, oldest first.
inline std::vector<std::string> ViewLines(const TextViewModel& view) {
  std::vector<std::string> lines;
  for (int32_t row = 0; row < view.Count(); ++row) lines.push_back(view.DisplayLine(row));
  return lines;
}
