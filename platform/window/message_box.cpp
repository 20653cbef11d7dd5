/*
 * Message boxes, the beep and the clipboard over FLTK; the box and the clipboard need an open
 * display.
 */
#include "platform/window/message_box.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>

#include "platform/window/application.h"

namespace win {

int MessageBox(HWND, const char* text, const char* caption, unsigned) {
  if (!OpenDisplay()) return IDOK;
  fl_message_title(caption);
  fl_message_hotspot(0);
  fl_close = "OK";
  // Passed through "%s" so that percent signs in the text are not read as formats.
  fl_message("%s", text);
  return IDOK;
}

void MessageBeep(unsigned type) {
  fl_beep(type == MB_ICONEXCLAMATION ? FL_BEEP_ERROR : FL_BEEP_DEFAULT);
}

bool SetClipboardText(const char* text, size_t length) {
  if (!OpenDisplay() || length > size_t(INT32_MAX)) return false;
  // FLTK takes the length as an int, hence the limit above; 1 selects the clipboard, not the
  // selection.
  Fl::copy(text, int(length), 1);
  return true;
}

}  // namespace win
