/*
 * Ties window objects to FLTK widgets and routes messages to their handlers. Constructing a window
 * gives it a handle and a place in its parent's child list; Create later makes its widget and then
 * those of the children. Senders know a window by its handle: SendMessage looks it up and runs
 * Dispatch before returning. Damage gathers through Invalidate and InvalidateRect until
 * UpdateWindow asks the top window's pacer whether to paint.
 */
#include "platform/window/window.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <algorithm>

#include "platform/clock/clock.h"

namespace win {
namespace {

std::map<HWND, Window*>& Registry() {
  static std::map<HWND, Window*> windows;
  return windows;
}

// Handles count up and are not reused, so a handle kept after its window is gone finds nothing
// instead of another window.
HWND NextHandle() {
  static HWND next = 0x100;
  return next++;
}

}  // namespace

Window::Window(Window* parent, int id, int x, int y, int w, int h)
    : handle_(NextHandle()), parent_(parent), id_(id), x_(x), y_(y), w_(w), h_(h) {
  Registry()[handle_] = this;
  if (parent_) parent_->children_.push_back(this);
}

Window::~Window() {
  // A child leaves its parent's list as it goes: delete them from a list of our own.
  std::vector<Window*> children;
  children.swap(children_);
  for (auto it = children.rbegin(); it != children.rend(); ++it) delete *it;
  if (parent_) std::erase(parent_->children_, this);
  Registry().erase(handle_);
  if (widget_) {
    // Taken out of its group at once, since delete_widget only queues the widget for deletion
    // later.
    if (Fl_Group* g = widget_->parent()) g->remove(widget_);
    Fl::delete_widget(widget_);
  }
}

void Window::OnMessage(unsigned message, Handler handler) {
  messageHandlers_[message] = std::move(handler);
}

void Window::OnCommand(int controlId, Handler handler) {
  commandHandlers_[controlId] = std::move(handler);
}

void Window::Dispatch(const Message& m) {
  // A message the window system brings starts a round of its own: the clock
  // is read again (messages that a handler sends within it are part of its round).
  static int depth = 0;
  if (depth == 0) timing::NextReading();
  ++depth;
  struct Leave {
    ~Leave() { --depth; }
  } leave;
  if (m.message == WM_COMMAND) {
    // The id is read as signed: a low word of 0xFFFF looks up control -1. A command without a
    // handler here falls through to the handler for WM_COMMAND itself.
    auto it = commandHandlers_.find(int16_t(LoWord(m.wParam)));
    if (it != commandHandlers_.end()) return it->second(m);
  }
  auto it = messageHandlers_.find(m.message);
  if (it != messageHandlers_.end()) return it->second(m);
  DefaultProcessing(m);
}

void Window::DefaultProcessing(const Message&) {}

void Window::Create() {
  if (widget_) return;
  Fl_Group* group = parent_ ? parent_->ChildGroup() : nullptr;
  if (group) group->begin();
  widget_ = MakeWidget(x_, y_, w_, h_);
  if (group) group->end();
  else Fl_Group::current(nullptr);
  SetupWindow();
}

void Window::SetupWindow() {
  for (Window* child : children_) child->Create();
}

void Window::SetWindowPos(int x, int y, int w, int h) {
  x_ = x, y_ = y, w_ = std::max(w, 0), h_ = std::max(h, 0);
  if (!widget_) return;
  // Child widgets sit at window coordinates in FLTK.
  int ox = 0, oy = 0;
  // Under a plain group at (10, 20), a child at (5, 5) goes to (15, 25). A parent that is an FLTK
  // window starts coordinates of its own, so nothing is added.
  if (parent_ && parent_->widget_ && !parent_->widget_->as_window()) {
    ox = parent_->widget_->x();
    oy = parent_->widget_->y();
  }
  widget_->resize(x_ + ox, y_ + oy, w_, h_);
  if (Fl_Widget* p = widget_->parent()) p->redraw();
}

Rect Window::GetClientRect() const {
  const Fl_Widget* client = ClientWidget();
  if (!client) return {0, 0, w_, h_};
  return {0, 0, client->w(), client->h()};
}

void Window::Invalidate() {
  if (widget_) widget_->redraw();
}

void Window::InvalidateRect(const Rect& r) {
  Fl_Widget* client = ClientWidget();
  if (!client) return;
  Rect c = GetClientRect();
  int left = std::max(r.left, c.left), right = std::min(r.right, c.right);
  int top = std::max(r.top, c.top), bottom = std::min(r.bottom, c.bottom);
  if (right <= left || bottom <= top) return;
  // FLTK takes damage in window coordinates, hence the client's origin is added. In a client 200
  // wide, a rectangle from 190 to 250 is clipped to 10 pixels.
  client->damage(FL_DAMAGE_USER1, client->x() + left, client->y() + top, right - left,
                 bottom - top);
}

void Window::UpdateWindow() {
  if (!widget_ || !widget_->window() || !widget_->window()->damage()) return;
  Window* top = this;
  while (top->parent_) top = top->parent_;
  // When the pacer declines, the damage stays in FLTK for a later flush.
  if (top->frames_.PaintNow(timing::MonotonicNs())) Fl::flush();
}

void Window::SetFocus() {
  if (widget_) widget_->take_focus();
}

void Window::NoteSize(int w, int h) {
  Dispatch({WM_SIZE, 0, MakeLong(uint16_t(w), uint16_t(h))});
}

Window* FindWindow(HWND handle) {
  auto it = Registry().find(handle);
  return it == Registry().end() ? nullptr : it->second;
}

bool SendMessage(HWND window, unsigned message, uintptr_t wParam, uintptr_t lParam) {
  Window* w = FindWindow(window);
  if (!w) return false;
  w->Dispatch({message, wParam, lParam});
  return true;
}

}  // namespace win
