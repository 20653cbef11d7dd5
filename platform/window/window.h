#pragma once
// The window object: a handle, a parent, an id, handlers by message and by
// control id, and the FLTK widget that shows it.
#include <functional>
#include <map>
#include <vector>

#include "platform/window/frame_pacer.h"
#include "platform/window/messages.h"

class Fl_Widget;
class Fl_Group;

namespace win {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

class Window {
 public:
  using Handler = std::function<void(const Message&)>;

  // A child window registers with its parent, which owns it from then on.
  Window(Window* parent, int id, int x = 0, int y = 0, int w = 0, int h = 0);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND Handle() const { return handle_; }
  int Id() const { return id_; }
  Window* Parent() const { return parent_; }
  Fl_Widget* Widget() const { return widget_; }

  void OnMessage(unsigned message, Handler handler);
  void OnCommand(int controlId, Handler handler);
  // The handler of the message (for WM_COMMAND: of the control id), else DefaultProcessing.
  void Dispatch(const Message& m);
  virtual void DefaultProcessing(const Message& m);

  // Makes the widget (and, in SetupWindow, the child windows' widgets).
  void Create();
  virtual void SetupWindow();
  virtual bool CanClose() { return true; }

  uint32_t style = 0;

  void SetWindowPos(int x, int y, int w, int h);
  Rect GetClientRect() const;
  void Invalidate();
  void InvalidateRect(const Rect& r);
  // Paints what is invalid, now or, when updates come faster than frames, with the next
  // frame or wait (see FramePacer).
  void UpdateWindow();
  void SetFocus();

 protected:
  // Creates the widget inside the current FLTK group at (x, y, w, h).
  virtual Fl_Widget* MakeWidget(int x, int y, int w, int h) = 0;
  // Where the children's widgets go; a plain widget has none.
  virtual Fl_Group* ChildGroup() { return nullptr; }
  // The part of the widget that is the client area (below any scroll bars).
  virtual Fl_Widget* ClientWidget() const { return widget_; }
  // Called when the widget's size changed (WM_SIZE with the client size).
  void NoteSize(int w, int h);

 private:
  HWND handle_;
  Window* parent_;
  int id_;
  int x_, y_, w_, h_;
  Fl_Widget* widget_ = nullptr;
  std::vector<Window*> children_;
  std::map<unsigned, Handler> messageHandlers_;
  std::map<int, Handler> commandHandlers_;
  FramePacer frames_;  // used in a top-level window, for the updates of all its children
};

// The window with that handle, or null once it is gone.
Window* FindWindow(HWND handle);
// Delivers a message to a window at once; false when there is no such window.
bool SendMessage(HWND window, unsigned message, uintptr_t wParam, uintptr_t lParam);

}  // namespace win
