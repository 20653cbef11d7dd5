/*
 * Builds an FLTK window from a table of controls and translates between its widgets and window
 * messages. MakeWidget turns the resource's dialog units into pixels and records each control's id
 * beside its widget in controls_. That list serves both directions: a click is looked up by widget
 * and dispatched as WM_COMMAND, while SendDlgItemMessage looks up by id and acts on the widget. A
 * resource must be registered before the window is constructed, because the lookup happens there.
 * Until MakeWidget has run, frame_ is null, and Show and SetCaption do nothing.
 */
#include "platform/window/dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace win {
namespace {

// The dialog font: the window system's proportional face.
constexpr Fl_Font kDialogFont = FL_HELVETICA;
constexpr int kDialogFontSize = 12;
// FLTK's face is wider than the window system's: labels that must fit their
// box exactly ("Target" in 24 units) use one size less.
constexpr int kStaticTextSize = 11;

std::vector<const DialogResource*>& Resources() {
  static std::vector<const DialogResource*> resources;
  return resources;
}

// Rounds to nearest, halves away from zero, for c > 0; the product is widened so that it cannot
// overflow. 3 * 7 / 4 gives (21 + 2) / 4 = 5, and -3 * 7 / 4 gives -5.
int MulDiv(int a, int b, int c) {
  long long p = (long long)a * b;
  return int(p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c));
}

}  // namespace

void RegisterDialogResource(const DialogResource& resource) {
  // Keeps only the address: the resource must outlive the lookups and dialogs that use it. Of two
  // with the same name, the first registered is found.
  Resources().push_back(&resource);
}

const DialogResource* FindDialogResource(const std::string& name) {
  for (const DialogResource* r : Resources())
    if (strcasecmp(r->name, name.c_str()) == 0) return r;
  return nullptr;
}

DialogBaseUnits GetDialogBaseUnits() {
  // Measured once: a first call before the display opens fixes 8 x 16 for the whole run.
  static DialogBaseUnits base = [] {
    DialogBaseUnits b;
    if (!fl_display) return b;
    fl_font(kDialogFont, kDialogFontSize);
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The average of the 52 letters, rounded: a total of 390 pixels (7.5 each) gives (390 + 26) /
    // 52 = 8.
    b.x = (int(fl_width(letters, 52) + 0.5) + 26) / 52;
    b.y = fl_height();
    return b;
  }();
  return base;
}

int DialogUnitsToPixelsX(int units, DialogBaseUnits base) { return MulDiv(units, base.x, 4); }
int DialogUnitsToPixelsY(int units, DialogBaseUnits base) { return MulDiv(units, base.y, 8); }

// The top-level FLTK window: reports size changes and close requests.
class DialogWindow::Frame : public Fl_Double_Window {
 public:
  Frame(DialogWindow* owner, int x, int y, int w, int h)
      : Fl_Double_Window(x, y, w, h), owner_(owner) {}
  void resize(int x, int y, int w, int h) override {
    // Compared before the base call, which overwrites w() and h(); a mere move is not reported.
    bool sized = w != this->w() || h != this->h();
    Fl_Double_Window::resize(x, y, w, h);
    if (sized) owner_->NoteSize(w, h);
  }
  int handle(int event) override {
    // Escape would close an FLTK window; a dialog used as the main window keeps it.
    if (event == FL_SHORTCUT && Fl::event_key() == FL_Escape) return 1;
    return Fl_Double_Window::handle(event);
  }

 private:
  DialogWindow* owner_;
};

DialogWindow::DialogWindow(Window* parent, const std::string& resourceName)
    : Window(parent, 0), resource_(FindDialogResource(resourceName)) {}

DialogWindow::~DialogWindow() = default;

Fl_Widget* DialogWindow::MakeWidget(int, int, int, int) {
  DialogBaseUnits base = GetDialogBaseUnits();
  auto px = [&](int u) { return DialogUnitsToPixelsX(u, base); };
  auto py = [&](int u) { return DialogUnitsToPixelsY(u, base); };
  static const DialogResource kNoResource{"", "", 0, 0, 100, 50, {}};
  const DialogResource& r = resource_ ? *resource_ : kNoResource;
  // An FLTK group makes itself current when constructed, so the widgets created from here to end()
  // become children of the frame, which deletes them.
  frame_ = new Frame(this, px(r.x), py(r.y), px(r.cx), py(r.cy));
  frame_->copy_label(r.caption);
  for (const DialogControl& c : r.controls) {
    int x = px(c.x), y = py(c.y), w = px(c.cx), h = py(c.cy);
    Fl_Widget* widget = nullptr;
    switch (c.kind) {
      case ControlKind::Edit: {
        auto* input = new Fl_Input(x, y, w, h);
        input->textfont(kDialogFont);
        input->textsize(kDialogFontSize);
        widget = input;
        break;
      }
      case ControlKind::AutoRadioButton:
        widget = new Fl_Round_Button(x, y, w, h);
        // A click clears the other radio buttons of the same parent; the controls all share
        // frame_, so a dialog has a single radio set.
        widget->type(FL_RADIO_BUTTON);
        break;
      case ControlKind::AutoCheckBox:
        widget = new Fl_Check_Button(x, y, w, h);
        break;
      case ControlKind::DefPushButton:
        widget = new Fl_Return_Button(x, y, w, h);
        break;
      case ControlKind::PushButton:
        widget = new Fl_Button(x, y, w, h);
        break;
      case ControlKind::LeftText:
        widget = new Fl_Box(x, y, w, h);
        widget->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
        break;
    }
    if (c.text) widget->copy_label(c.text);
    widget->labelfont(kDialogFont);
    widget->labelsize(c.kind == ControlKind::LeftText ? kStaticTextSize : kDialogFontSize);
    widget->visible_focus((c.style & WS_TABSTOP) != 0);
    if (c.kind != ControlKind::Edit && c.kind != ControlKind::LeftText) {
      widget->callback(
          [](Fl_Widget* w, void* data) { static_cast<DialogWindow*>(data)->ControlClicked(w); },
          this);
    }
    controls_.push_back({c.id, widget});
  }
  frame_->end();
  // Controls keep their places when the window is resized; size_range is needed because FLTK
  // otherwise fixes the size of a window without a resizable.
  frame_->resizable(nullptr);
  frame_->size_range(1, 1);
  frame_->callback([](Fl_Widget*, void* data) { static_cast<DialogWindow*>(data)->CloseRequested(); },
                   this);
  return frame_;
}

Fl_Group* DialogWindow::ChildGroup() { return frame_; }

void DialogWindow::ControlClicked(Fl_Widget* widget) {
  for (auto& [id, w] : controls_) {
    if (w != widget) continue;
    // BN_CLICKED (0) from the control.
    Dispatch({WM_COMMAND, uintptr_t(uint16_t(id)), MakeLong(0, 0)});
    return;
  }
}

void DialogWindow::CloseRequested() {
  // Hiding is enough for a main window: Application::Run loops while a window is shown and then
  // deletes it.
  if (CanClose()) frame_->hide();
}

intptr_t DialogWindow::SendDlgItemMessage(int id, unsigned message, uintptr_t wParam,
                                          uintptr_t lParam) {
  for (auto& [controlId, widget] : controls_) {
    if (controlId != id) continue;
    auto* input = dynamic_cast<Fl_Input*>(widget);
    auto* button = dynamic_cast<Fl_Button*>(widget);
    switch (message) {
      case WM_GETTEXT: {
        // No room even for the NUL; returning here also keeps wParam - 1 below from wrapping
        // around.
        if (wParam == 0) return 0;
        auto* buffer = reinterpret_cast<char*>(lParam);
        const char* text = input ? input->value() : widget->label();
        // The bytes that fit before the NUL: "Hello" with wParam 4 copies "Hel" and returns 3.
        size_t n = text ? std::min(strlen(text), size_t(wParam - 1)) : 0;
        if (n) memcpy(buffer, text, n);
        buffer[n] = 0;
        return intptr_t(n);
      }
      case WM_SETTEXT:
        if (input) input->value(reinterpret_cast<const char*>(lParam));
        else widget->copy_label(reinterpret_cast<const char*>(lParam));
        return 1;
      case BM_GETCHECK:
        return button ? button->value() : 0;
      case BM_SETCHECK:
        // Sets this button alone; other radio buttons stay as they are.
        if (button) button->value(wParam != 0);
        return 0;
      default:
        return 0;
    }
  }
  return 0;
}

void DialogWindow::SetCaption(const char* text) {
  if (frame_) frame_->copy_label(text);
}

void DialogWindow::DefaultProcessing(const Message& m) {
  if (m.message == WM_SETTEXT) SetCaption(reinterpret_cast<const char*>(m.lParam));
}

void DialogWindow::Show() {
  if (frame_) frame_->show();
}

}  // namespace win
