#pragma once
// The text view on the screen: a child window with a scroller that shows a
// TextViewModel, scrolls with keys and scroll bars, selects with the mouse and
// copies the selection to the clipboard.
#include <cstdint>

#include "archie/textview/textview_model.h"
#include "netlib/text.h"
#include "platform/window/scroll_window.h"

// Codes the view sends its parent (WM_COMMAND, code in the high word).
constexpr uint16_t kViewBottomReached = 1001;  // Page Down at the lowest position
constexpr uint16_t kViewTopReached = 1002;     // Page Up at the top

class TextView : public win::ScrollWindow, public TextViewSurface {
 public:
  // The view as a child of parent, owned by it; its window appears with the parent's.
  static TextView* Create(win::Window* parent, uint16_t id, const char* title, int x, int y, int w,
                          int h, int16_t capacity);

  TextViewModel model;

  // What the model asks of the window.
  int32_t TextWidth(std::string_view text) override;
  void Invalidate(const ViewRect& area) override;
  void InvalidateAll() override;
  void UpdateNow() override;
  void ScrollerChanged() override;
  void Beep() override;

  // Measures the font and the client area into the model; recount: all lines too.
  void UpdateMetrics(bool recount);
  void CopyToClipboard();

 protected:
  void SetupWindow() override;
  void Paint(win::PaintContext& dc, const win::Rect& damaged) override;
  void ScrollBarMoved(int32_t x, int32_t y) override;
  void WheelTurned(int dx, int dy) override;

 private:
  TextView(win::Window* parent, uint16_t id, int x, int y, int w, int h, int16_t capacity);
  void KeyDown(unsigned key);
  void LeftButtonDown(int x, int y);
  void RightButtonDown();
  void ScrollTo(int32_t x, int32_t y);
  void AutoScrollToMouse();
};

// The font every view draws and measures with: the face at that many points
// at the screen's resolution. Views take it up at their next measuring.
void SetViewFont(const Text& faceName, int16_t points);
