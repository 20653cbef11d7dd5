#pragma once
// A child window with a scroller and two scroll bars. It turns FLTK's input
// into WM_KEYDOWN, WM_LBUTTONDOWN and WM_RBUTTONDOWN messages, and paints the
// damaged part of its client area through Paint.
#include <cstdint>

#include "platform/window/drawing.h"
#include "platform/window/window.h"

class Fl_Scrollbar;

namespace win {

// Whether the Control key is held in the event being handled.
bool ControlKeyDown();

// One step of automatic scrolling for a mouse at (x, y) in client
// coordinates: towards it when it is outside the client area, one unit plus
// one per unit of distance.
void AutoScrollStep(int x, int y, int clientWidth, int clientHeight, int xUnit, int yUnit,
                    int32_t& dx, int32_t& dy);

// Windows virtual of an FLTK key (0 = a key without one).
unsigned VirtualKeyOf(int flKey);

class ScrollWindow : public Window {
 public:
  ScrollWindow(Window* parent, int id, int x, int y, int w, int h);
  ~ScrollWindow() override;

  // Shows the scroller's values on the scroll bars (a bar with range 0 is disabled).
  void SetScrollBars(int32_t xPos, int32_t xPage, int32_t xRange, int32_t yPos, int32_t yPage,
                     int32_t yRange);

  // Sends WM_COMMAND to the parent: the id, the handle in the low word and code in the high.
  void NotifyParent(uint16_t code);

 protected:
  // Paint the damaged rectangle (client coordinates); its background is already erased.
  virtual void Paint(PaintContext& dc, const Rect& damaged) = 0;

  // The mouse loop of a button press: SetCapture, then TakeMessage until it
  // returns the button's release, then ReleaseCapture.
  void SetCapture();
  void ReleaseCapture();
  // Waits briefly for input and dispatches it; returns WM_LBUTTONDOWN + 1 or
  // WM_RBUTTONDOWN + 1 (the button-up messages) when that button went up, else 0.
  unsigned TakeMessage();
  void GetCursorPos(int& x, int& y) const;  // client coordinates

  // The user moved a scroll bar to (x, y), or turned the wheel by (dx, dy) notches.
  virtual void ScrollBarMoved(int32_t x, int32_t y) = 0;
  virtual void WheelTurned(int dx, int dy) = 0;

  Fl_Widget* MakeWidget(int x, int y, int w, int h) override;
  Fl_Widget* ClientWidget() const override;

 private:
  class Frame;
  class Canvas;
  friend class Canvas;
  void BarMoved();
  Frame* frame_ = nullptr;
  Canvas* canvas_ = nullptr;
  Fl_Scrollbar* vbar_ = nullptr;
  Fl_Scrollbar* hbar_ = nullptr;
  bool captured_ = false;
  unsigned released_ = 0;
  int pressed_ = 0;  // the FLTK button of the press being handled
};

constexpr unsigned WM_LBUTTONUP = 0x0202, WM_RBUTTONUP = 0x0205;

}  // namespace win
