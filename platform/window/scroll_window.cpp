/*
 * Builds a scrolling child window from FLTK widgets: a frame that holds a canvas and two scroll
 * bars. The canvas turns keys and button presses into messages for the owner's Dispatch and hands
 * damaged areas to Paint, while the bars and the wheel reach the owner through ScrollBarMoved and
 * WheelTurned. A button release is not dispatched: it is kept in released_, where the mouse loop
 * collects it with TakeMessage. GetCursorPos reads the canvas, so MakeWidget must have run before
 * it.
 */
#include "platform/window/scroll_window.h"

#include "platform/window/application.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>

namespace win {

bool ControlKeyDown() { return (Fl::event_state() & FL_CTRL) != 0; }

void AutoScrollStep(int x, int y, int clientWidth, int clientHeight, int xUnit, int yUnit,
                    int32_t& dx, int32_t& dy) {
  // Whole units past the edge, plus one: with 16-pixel lines y = -40 gives -(1 + 40 / 16) = -3. A
  // position equal to the extent is already outside and gives 1. The unit is raised to at least 1
  // so that the division is never by zero.
  auto step = [](int v, int extent, int unit) -> int32_t {
    unit = std::max(unit, 1);
    if (v < 0) return -(1 + (-v) / unit);
    if (v >= extent) return 1 + (v - extent) / unit;
    return 0;
  };
  dx = step(x, clientWidth, xUnit);
  dy = step(y, clientHeight, yUnit);
}

unsigned VirtualKeyOf(int flKey) {
  switch (flKey) {
    case FL_Page_Up: return VK_PRIOR;
    case FL_Page_Down: return VK_NEXT;
    case FL_End: return VK_END;
    case FL_Home: return VK_HOME;
    case FL_Left: return VK_LEFT;
    case FL_Up: return VK_UP;
    case FL_Right: return VK_RIGHT;
    case FL_Down: return VK_DOWN;
    case FL_Insert: return VK_INSERT;
    default:
      // FLTK names letter keys by their lower-case character, virtual key codes use the upper-case
      // one: 'q' becomes 'Q'.
      if (flKey >= 'a' && flKey <= 'z') return unsigned(flKey - 'a' + 'A');
      if (flKey >= '0' && flKey <= '9') return unsigned(flKey);
      return 0;
  }
}

// The client area: erases and paints what is damaged, turns input into messages.
class ScrollWindow::Canvas : public Fl_Widget {
 public:
  Canvas(ScrollWindow* owner, int x, int y, int w, int h) : Fl_Widget(x, y, w, h), owner_(owner) {
    box(FL_NO_BOX);
  }

  void draw() override {
    Rect r{0, 0, w(), h()};
    // Without FL_DAMAGE_ALL only the part within FLTK's current clip is painted. fl_clip_box gives
    // it in window coordinates; taking off x() and y() makes it client coordinates.
    if (!(damage() & FL_DAMAGE_ALL)) {
      int X, Y, W, H;
      fl_clip_box(x(), y(), w(), h(), X, Y, W, H);
      r = {X - x(), Y - y(), X - x() + W, Y - y() + H};
    }
    if (r.right <= r.left || r.bottom <= r.top) return;
    // Keeps what Paint draws, such as text cells that reach past r, off the pixels that were not
    // erased.
    fl_push_clip(x() + r.left, y() + r.top, r.Width(), r.Height());
    fl_color(Fl_Color(SystemWindowColor()));
    fl_rectf(x() + r.left, y() + r.top, r.Width(), r.Height());
    PaintContext dc(x(), y());
    owner_->Paint(dc, r);
    fl_pop_clip();
  }

  int handle(int event) override {
    switch (event) {
      // Accepting FL_FOCUS is what makes FLTK send the keyboard events here.
      case FL_FOCUS:
      case FL_UNFOCUS:
        return 1;
      case FL_KEYBOARD: {
        int key = Fl::event_key();
        // Tab moves the focus and Alt reaches the buttons' shortcut letters;
        // every other key stays with the view.
        if (key == FL_Tab || (Fl::event_state() & FL_ALT)) return 0;
        if (key == FL_Enter || key == FL_KP_Enter) return 0;  // the default button
        // A key without a virtual code sends nothing, but 1 is still returned so that FLTK offers
        // it to no other widget.
        if (unsigned vk = VirtualKeyOf(key)) owner_->Dispatch({WM_KEYDOWN, vk, 1});
        return 1;
      }
      case FL_PUSH: {
        int button = Fl::event_button();
        if (button != FL_LEFT_MOUSE && button != FL_RIGHT_MOUSE) return 1;
        // Set before Dispatch, because the handler may run its whole mouse loop inside that call,
        // and TakeMessage needs the button when the release never arrives here.
        owner_->pressed_ = button;
        unsigned message = button == FL_LEFT_MOUSE ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
        // Client coordinates, x in the low word and y in the high: a press 10 right and 3 down
        // gives 0x0003000A.
        owner_->Dispatch({message, 0,
                          MakeLong(uint16_t(Fl::event_x() - x()), uint16_t(Fl::event_y() - y()))});
        return 1;
      }
      case FL_RELEASE:
        if (Fl::event_button() == FL_LEFT_MOUSE) owner_->released_ = WM_LBUTTONUP;
        if (Fl::event_button() == FL_RIGHT_MOUSE) owner_->released_ = WM_RBUTTONUP;
        return 1;
      case FL_DRAG:
        return 1;
      case FL_MOUSEWHEEL:
        owner_->WheelTurned(Fl::event_dx(), Fl::event_dy());
        return 1;
      default:
        return Fl_Widget::handle(event);
    }
  }

 private:
  ScrollWindow* owner_;
};

// The frame: an optional one-pixel border around the client area and the bars.
class ScrollWindow::Frame : public Fl_Group {
 public:
  Frame(ScrollWindow* owner, int x, int y, int w, int h) : Fl_Group(x, y, w, h), owner_(owner) {}
  void resize(int x, int y, int w, int h) override {
    // Fl_Group::resize is bypassed, as it would move the children by its own rules; Layout places
    // them instead. NoteSize comes last so that a WM_SIZE handler finds the new client size.
    Fl_Widget::resize(x, y, w, h);
    Layout();
    owner_->NoteSize(owner_->canvas_->w(), owner_->canvas_->h());
  }
  void Layout() {
    int b = box() == FL_NO_BOX ? 0 : 1;
    int sb = Fl::scrollbar_size();
    // Room for both bars is kept even while they are disabled. A bordered 200 x 100 frame with
    // 16-pixel bars leaves a canvas of 182 x 82; in a frame too small for the bars it shrinks to
    // 0, never below.
    int cw = std::max(w() - 2 * b - sb, 0), ch = std::max(h() - 2 * b - sb, 0);
    owner_->canvas_->resize(x() + b, y() + b, cw, ch);
    owner_->vbar_->resize(x() + b + cw, y() + b, std::min(sb, std::max(w() - 2 * b, 0)), ch);
    owner_->hbar_->resize(x() + b, y() + b + ch, cw, std::min(sb, std::max(h() - 2 * b, 0)));
  }

 private:
  ScrollWindow* owner_;
};

ScrollWindow::ScrollWindow(Window* parent, int id, int x, int y, int w, int h)
    : Window(parent, id, x, y, w, h) {}

ScrollWindow::~ScrollWindow() {
  if (captured_) ReleaseCapture();
}

Fl_Widget* ScrollWindow::MakeWidget(int x, int y, int w, int h) {
  // The group's constructor makes it FLTK's current group, so the canvas and the bars created
  // before end() become its children and are deleted with it. The style must be set before this
  // runs, since the border and the tab stop are taken from it here.
  frame_ = new Frame(this, x, y, w, h);
  if (style & WS_BORDER) frame_->box(FL_BORDER_FRAME);
  canvas_ = new Canvas(this, x, y, w, h);
  canvas_->visible_focus((style & WS_TABSTOP) != 0);
  vbar_ = new Fl_Scrollbar(x, y, 1, 1);
  hbar_ = new Fl_Scrollbar(x, y, 1, 1);
  hbar_->type(FL_HORIZONTAL);
  for (Fl_Scrollbar* bar : {vbar_, hbar_}) {
    bar->linesize(1);
    bar->callback([](Fl_Widget*, void* data) { static_cast<ScrollWindow*>(data)->BarMoved(); },
                  this);
  }
  frame_->end();
  frame_->resizable(nullptr);
  frame_->Layout();
  SetScrollBars(0, 0, 0, 0, 0, 0);
  return frame_;
}

Fl_Widget* ScrollWindow::ClientWidget() const { return canvas_; }

void ScrollWindow::SetScrollBars(int32_t xPos, int32_t xPage, int32_t xRange, int32_t yPos,
                                 int32_t yPage, int32_t yRange) {
  if (!canvas_) return;
  auto show = [](Fl_Scrollbar* bar, int32_t pos, int32_t page, int32_t range) {
    int visible = int(std::max<int32_t>(page, 1));
    // The total is range plus page because FLTK stops the slider one page before the end: page 20
    // and range 100 give a total of 120 and a last position of 100.
    bar->value(int(pos), visible, 0, int(range) + visible);
    if (range > 0) bar->activate();
    else bar->deactivate();
  };
  show(vbar_, yPos, yPage, yRange);
  show(hbar_, xPos, xPage, xRange);
}

void ScrollWindow::BarMoved() { ScrollBarMoved(hbar_->value(), vbar_->value()); }

void ScrollWindow::NotifyParent(uint16_t code) {
  // The id and the handle are cut to 16 bits each to fit their words.
  if (Parent()) Parent()->Dispatch({WM_COMMAND, uintptr_t(uint16_t(Id())), MakeLong(LoWord(Handle()), code)});
}

void ScrollWindow::SetCapture() {
  captured_ = true;
  // A release left from an earlier press would end the new loop at once.
  released_ = 0;
  // FLTK sends drags and the release to the pushed widget, even when the mouse has left it.
  Fl::pushed(canvas_);
}

void ScrollWindow::ReleaseCapture() {
  captured_ = false;
  released_ = 0;
}

unsigned ScrollWindow::TakeMessage() {
  // Waits only while no release is recorded; Canvas::handle sets released_ when the event comes
  // in.
  if (!released_) WaitMessages(0.02);
  unsigned m = released_;
  released_ = 0;
  // Another widget took the mouse (the release went elsewhere): the press is over.
  if (!m && Fl::pushed() != canvas_) m = pressed_ == FL_RIGHT_MOUSE ? WM_RBUTTONUP : WM_LBUTTONUP;
  return m;
}

void ScrollWindow::GetCursorPos(int& x, int& y) const {
  int mx = 0, my = 0;
  Fl::get_mouse(mx, my);
  Fl_Window* top = canvas_->window();
  int wx = top ? top->x_root() : 0, wy = top ? top->y_root() : 0;
  // From screen to client coordinates: mouse 500, window at 300 and canvas at 50 give 150. Left of
  // or above the client area the result is negative, which AutoScrollStep understands.
  x = mx - wx - canvas_->x();
  y = my - wy - canvas_->y();
}

}  // namespace win
