/*
 * Shows a TextViewModel in a scrolling child window. Input arrives through the handlers set in the
 * constructor and the overridden ScrollWindow hooks, and ends mostly in ScrollTo or a changed
 * selection. The model answers through the TextViewSurface overrides, which invalidate pixels and
 * refresh the scroll bars, and Paint asks it for text runs. All views share one font; a new one
 * reaches a view's scroll units only when its UpdateMetrics runs.
 */
#include "archie/textview/text_view.h"

#include "platform/window/message_box.h"

namespace {

// A local static is built at the first call, so the font exists even when the initializer of
// kViewFontSet asks for it before main.
win::Font& ViewFont() {
  static win::Font font;
  return font;
}

win::Color ViewTextColor() {
  static const win::Color color = win::SystemWindowTextColor();
  return color;
}

// Until the program chooses its font, views use the system face.
const bool kViewFontSet = [] {
  SetViewFont("system", 9);
  return true;
}();

// Rounds positive values to nearest by adding half the divisor: 9 points at 96 dpi give (864 + 36)
// / 72 = 12. The product is taken in long long so that it cannot overflow int.
int MulDiv(int a, int b, int c) { return int(((long long)a * b + c / 2) / c); }

}  // namespace

void SetViewFont(const Text& faceName, int16_t points) {
  win::Font font;
  font.faceName = faceName.substr(0, 31);
  font.height = MulDiv(points, win::ScreenDpiY(), 72);
  ViewFont() = font;
}

TextView* TextView::Create(win::Window* parent, uint16_t id, const char*, int x, int y, int w,
                           int h, int16_t capacity) {
  return new TextView(parent, id, x, y, w, h, capacity);
}

TextView::TextView(win::Window* parent, uint16_t id, int x, int y, int w, int h, int16_t capacity)
    : ScrollWindow(parent, id, x, y, w, h), model(*this, capacity) {
  style |= win::WS_CHILD | win::WS_VSCROLL | win::WS_HSCROLL;
  // A new size changes the pages and ranges but no line's width, so the lines are not recounted.
  OnMessage(win::WM_SIZE, [this](const win::Message&) { UpdateMetrics(false); });
  OnMessage(win::WM_KEYDOWN, [this](const win::Message& m) { KeyDown(unsigned(m.wParam)); });
  OnMessage(win::WM_LBUTTONDOWN, [this](const win::Message& m) {
    // A client position can be negative, so the words are read as signed: 0xFFFF has to arrive as
    // -1, not 65535.
    LeftButtonDown(int16_t(win::LoWord(m.lParam)), int16_t(win::HiWord(m.lParam)));
  });
  OnMessage(win::WM_RBUTTONDOWN, [this](const win::Message&) { RightButtonDown(); });
}

void TextView::SetupWindow() {
  ScrollWindow::SetupWindow();
  model.scroller.SetRange(0, 0);
  UpdateMetrics(false);
}

int32_t TextView::TextWidth(std::string_view text) {
  return win::GetTextWidth(ViewFont(), text.data(), int(text.size()));
}

void TextView::Invalidate(const ViewRect& area) {
  InvalidateRect({area.left, area.top, area.left + area.width, area.top + area.height});
}

void TextView::InvalidateAll() { Window::Invalidate(); }

void TextView::UpdateNow() { UpdateWindow(); }

void TextView::ScrollerChanged() {
  const ScrollState& s = model.scroller;
  SetScrollBars(s.xPos, s.xPage, s.xRange, s.yPos, s.yPage, s.yRange);
}

void TextView::Beep() { win::MessageBeep(0); }

void TextView::UpdateMetrics(bool recount) {
  win::TextMetrics m = win::GetTextMetrics(ViewFont());
  win::Rect client = GetClientRect();
  // Font and client size go in first, as the model's UpdateMetrics derives units, pages and ranges
  // from them.
  model.SetFontMetrics(m.aveCharWidth, m.height);
  model.SetClientSize(client.Width(), client.Height());
  model.UpdateMetrics(recount);
}

void TextView::Paint(win::PaintContext& dc, const win::Rect& damaged) {
  dc.SelectFont(ViewFont());
  for (const PaintRun& run :
       model.PaintRuns({damaged.left, damaged.top, damaged.Width(), damaged.Height()})) {
    dc.SetBkColor(run.selected ? ViewTextColor() : win::SystemWindowColor());
    dc.SetTextColor(run.selected ? win::SystemWindowColor() : ViewTextColor());
    dc.TextOut(run.x, run.y, run.text.data(), int(run.text.size()));
  }
}

void TextView::ScrollTo(int32_t x, int32_t y) {
  if (!model.scroller.ScrollTo(x, y)) return;
  InvalidateAll();
  ScrollerChanged();
}

void TextView::ScrollBarMoved(int32_t x, int32_t y) { ScrollTo(x, y); }

void TextView::WheelTurned(int dx, int dy) {
  ScrollTo(model.scroller.xPos + dx * 3, model.scroller.yPos + dy * 3);
}

void TextView::KeyDown(unsigned key) {
  const ScrollState& s = model.scroller;
  bool ctrl = win::ControlKeyDown();
  switch (key) {
    case win::VK_NEXT:
      if (s.yPos < s.yRange) ScrollTo(s.xPos, s.yPos + s.yPage);
      else NotifyParent(kViewBottomReached);
      break;
    case win::VK_PRIOR:
      if (s.yPos > 0) ScrollTo(s.xPos, s.yPos - s.yPage);
      else NotifyParent(kViewTopReached);
      break;
    case win::VK_UP: ScrollTo(s.xPos, s.yPos - 1); break;
    case win::VK_DOWN: ScrollTo(s.xPos, s.yPos + 1); break;
    case win::VK_LEFT: ScrollTo(s.xPos - 1, s.yPos); break;
    case win::VK_RIGHT: ScrollTo(s.xPos + 1, s.yPos); break;
    case win::VK_HOME:
      if (ctrl) ScrollTo(s.xPos, 0);
      else ScrollTo(0, s.yPos);
      break;
    case win::VK_END:
      if (ctrl) ScrollTo(s.xPos, s.yRange);
      else ScrollTo(s.xRange, s.yPos);
      break;
    case win::VK_INSERT:
      if (ctrl) CopyToClipboard();
      break;
    default:
      break;
  }
}

void TextView::AutoScrollToMouse() {
  if (!model.scroller.autoScroll) return;
  int x, y;
  GetCursorPos(x, y);
  win::Rect client = GetClientRect();
  int32_t dx, dy;
  win::AutoScrollStep(x, y, client.Width(), client.Height(), model.scroller.xUnit,
                      model.scroller.yUnit, dx, dy);
  if (dx || dy) ScrollTo(model.scroller.xPos + dx, model.scroller.yPos + dy);
}

// Runs its own message loop until the button comes up. The press sets an empty selection; after
// each message taken the caret follows the mouse while the anchor stays. The loop tests last, so
// the position at release still counts.
void TextView::LeftButtonDown(int x, int y) {
  if (!model.scroller.autoScroll) return;
  SetFocus();
  SelectionPoint anchor = model.PointAt(x, y, PointerAction::Press);
  model.SetSelection(anchor, anchor);
  SetCapture();
  unsigned taken;
  do {
    taken = TakeMessage();
    // Comes before PointAt, which reads the scroll position; the other way round the caret would
    // lag one scroll step behind the mouse.
    AutoScrollToMouse();
    int mx, my;
    GetCursorPos(mx, my);
    model.SetSelection(model.Anchor(), model.PointAt(mx, my, PointerAction::Drag));
  } while (taken != win::WM_LBUTTONUP);
  ReleaseCapture();
}

void TextView::RightButtonDown() {
  if (!model.scroller.autoScroll) return;
  SetFocus();
  SetCapture();
  unsigned taken;
  do {
    taken = TakeMessage();
    AutoScrollToMouse();
  } while (taken != win::WM_RBUTTONUP);
  ReleaseCapture();
}

void TextView::CopyToClipboard() {
  std::string text = model.CopyText();
  // The text is empty only when the selection covers no held row; the clipboard is then left
  // alone.
  if (text.empty()) return;
  win::SetClipboardText(text.c_str(), text.size());
}
