#pragma once
// Dialog windows built from a dialog resource: a table of controls with ids,
// texts, styles and places in dialog units.
#include <string>
#include <vector>

#include "platform/window/window.h"

class Fl_Widget;

namespace win {

enum class ControlKind { Edit, AutoRadioButton, AutoCheckBox, DefPushButton, PushButton, LeftText };

struct DialogControl {
  ControlKind kind;
  int id;             // -1: a control nobody addresses
  const char* text;   // "&" marks the shortcut letter
  int x, y, cx, cy;   // dialog units
  uint32_t style;     // beyond WS_CHILD | WS_VISIBLE
};

struct DialogResource {
  const char* name;
  const char* caption;
  int x, y, cx, cy;   // dialog units
  std::vector<DialogControl> controls;
};

// Resources are looked up by name without regard to case.
void RegisterDialogResource(const DialogResource& resource);
const DialogResource* FindDialogResource(const std::string& name);

// The dialog font's average character width and height: one dialog unit is
// a quarter of the first horizontally and an eighth of the second vertically.
struct DialogBaseUnits {
  int x = 8, y = 16;
};
DialogBaseUnits GetDialogBaseUnits();
int DialogUnitsToPixelsX(int units, DialogBaseUnits base);
int DialogUnitsToPixelsY(int units, DialogBaseUnits base);

class DialogWindow : public Window {
 public:
  // An unknown resource gives an empty dialog.
  DialogWindow(Window* parent, const std::string& resourceName);
  ~DialogWindow() override;

  // The messages the controls understand: WM_GETTEXT (wParam = buffer size,
  // lParam = buffer; at most size - 1 characters and a NUL), WM_SETTEXT,
  // BM_GETCHECK, BM_SETCHECK. Returns the message's result (0 for no control).
  intptr_t SendDlgItemMessage(int id, unsigned message, uintptr_t wParam, uintptr_t lParam);
  // The title bar text (WM_SETTEXT on the window).
  void SetCaption(const char* text);
  // Shows the window on the screen.
  void Show();
  // WM_SETTEXT (lParam: a NUL-terminated text) sets the title.
  void DefaultProcessing(const Message& m) override;

 protected:
  Fl_Widget* MakeWidget(int x, int y, int w, int h) override;
  Fl_Group* ChildGroup() override;

 private:
  class Frame;
  void CloseRequested();
  void ControlClicked(Fl_Widget* widget);
  const DialogResource* resource_;
  Frame* frame_ = nullptr;
  std::vector<std::pair<int, Fl_Widget*>> controls_;
};

}  // namespace win
