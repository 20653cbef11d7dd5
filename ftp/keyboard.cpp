#include "ftp/keyboard.h"

#include "ftp/control.h"
#include "ftp/session_log.h"

namespace {

// Ctrl+S: a pause until any key, which is discarded.
void PauseUntilKey(console::Console& con) {
  for (;;) {
    if (con.KeyPressed()) {
      con.ReadKey();
      return;
    }
    if (con.InputEnded()) return;
  }
}

void EraseLast(FtpClient& c, Text& text, bool echo) {
  if (text.empty()) return;
  text.pop_back();
  if (echo) c.con.Write("\b \b");
}

}  // namespace

bool PollKeyboard(FtpClient& c) {
  FtpSession& ftp = c.ftp;
  // A key is taken only while typeAhead has room for it: the rest wait in the
  // console, so keys piped in faster than they are used are never dropped.
  if (ftp.typeAhead.size() >= kMaxTextLength) return true;
  if (c.con.KeyPressed()) {
    uint8_t key = c.con.ReadKey();
    if (key == kKeyCtrlC) {
      ftp.userBreak = true;
    } else if (key == kKeyCtrlS) {
      PauseUntilKey(c.con);
    } else {
      ftp.typeAhead += char(key);
    }
  } else if (c.con.InputEnded() && ftp.typeAhead.empty()) {
    // The end of scripted input answers every key wait as Escape would.
    ftp.typeAhead += char(kKeyEscape);
  }
  return !ftp.typeAhead.empty();
}

bool BreakRequested(FtpClient& c) {
  PollKeyboard(c);
  return c.ftp.userBreak;
}

uint8_t TakeKey(FtpClient& c) {
  while (!PollKeyboard(c)) {
  }
  uint8_t key = uint8_t(c.ftp.typeAhead[0]);
  c.ftp.typeAhead.erase(0, 1);
  return key;
}

bool EditLine(FtpClient& c, Text& text, bool echo) {
  console::Console& con = c.con;
  text.clear();
  uint8_t key = 0;
  for (;;) {
    con.ShowCursor(true);
    for (;;) {
      if (!ControlOpen(c)) return false;
      if (PollKeyboard(c)) break;
    }
    con.ShowCursor(false);
    key = TakeKey(c);
    if (key == kKeyEnter || key == kKeyEscape) break;
    if (key >= 32) {
      if (text.size() < kMaxTextLength) {
        text += char(key);
        if (echo) con.WriteChar(key);
      }
    } else if (key == kKeyBackspace) {
      EraseLast(c, text, echo);
    } else if (key == kKeyCtrlX) {
      while (!text.empty()) EraseLast(c, text, echo);
    }
  }
  con.WriteLine();
  if (echo) LogLine(c, text);  // the password (echo off) never reaches the log
  return key != kKeyEscape;
}

bool UserWantsOut(FtpClient& c) {
  FtpSession& ftp = c.ftp;
  if (ftp.ending) return true;
  const Text& keys = ftp.typeAhead;
  if (c.con.InputEnded() && (keys.empty() || keys == Text(1, char(kKeyEscape)))) return true;
  std::size_t end = keys.find(char(kKeyEnter));
  if (end == Text::npos) return false;
  Text line = keys.substr(0, end);
  Text word = LowerCase(SplitFirstWord(line));
  return word == "quit" || (ftp.additions.words && word == "bye");
}

bool WaitEndedByUser(FtpClient& c, TickTime stalled) {
  if (BreakRequested(c)) return true;
  return UserWantsOut(c) && DeadlinePassed(stalled);
}
