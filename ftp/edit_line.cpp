/*
 * Reads one line from the keyboard, handling echo and erasing itself, and watches the control
 * connection while it waits. The result is false after Escape or when the connection is gone; the
 * text may then hold what was typed so far.
 */
#include "ftp/ftp_session.h"
#include "platform/console/console.h"

namespace {

void EraseLast(Text& text, bool echo) {
  if (text.empty()) return;
  text.pop_back();
  // Steps back, overwrites the character with a blank and steps back again.
  if (echo) console::Crt().Write("\b \b");
}

}  // namespace

bool EditLine(Text& text, bool echo) {
  console::Console& con = console::Crt();
  text.clear();
  uint8_t key = 0;
  for (;;) {
    con.ShowCursor(true);
    for (;;) {
      // Tested before each key poll, so a server that closes ends the wait without a keypress.
      if (!ControlOpen()) return false;
      if (PollKeyboard()) break;
    }
    con.ShowCursor(false);
    key = TakeKey();
    if (key == kKeyEnter || key == kKeyEscape) break;
    if (key >= 32) {
      // At the limit further characters are dropped without echo, keeping screen and text alike.
      if (text.size() < kMaxTextLength) {
        text += char(key);
        if (echo) con.WriteChar(key);
      }
    } else if (key == kKeyBackspace) {
      EraseLast(text, echo);
    } else if (key == kKeyCtrlX) {
      while (!text.empty()) EraseLast(text, echo);
    }
  }
  con.WriteLine();
  if (echo) LogLine(text);  // the password (echo off) never reaches the log
  return key != kKeyEscape;
}
