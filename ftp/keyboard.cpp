#include "ftp/ftp_session.h"
#include "platform/console/console.h"

namespace {

// Ctrl+S: a pause until any key, which is discarded.
void PauseUntilKey() {
  console::Console& con = console::Crt();
  for (;;) {
    if (con.KeyPressed()) {
      con.ReadKey();
      return;
    }
    if (con.InputEnded()) return;
  }
}

}  // namespace

bool PollKeyboard() {
  console::Console& con = console::Crt();
  // A key is taken only while typeAhead has room for it: the rest wait in the
  // console, so keys piped in faster than they are used are never dropped.
  if (Ftp.typeAhead.size() >= kMaxTextLength) return true;
  if (con.KeyPressed()) {
    uint8_t key = con.ReadKey();
    if (key == kKeyCtrlC) {
      Ftp.userBreak = true;
    } else if (key == kKeyCtrlS) {
      PauseUntilKey();
    } else {
      Ftp.typeAhead += char(key);
    }
  } else if (con.InputEnded() && Ftp.typeAhead.empty()) {
    // The end of scripted input answers every key wait as Escape would.
    Ftp.typeAhead += char(kKeyEscape);
  }
  return !Ftp.typeAhead.empty();
}

bool BreakRequested() {
  PollKeyboard();
  return Ftp.userBreak;
}

uint8_t TakeKey() {
  while (!PollKeyboard()) {
  }
  uint8_t key = uint8_t(Ftp.typeAhead[0]);
  Ftp.typeAhead.erase(0, 1);
  return key;
}
