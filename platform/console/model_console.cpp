/*
 * Serves keys from a buffer and turns output calls into changes of the screen model. A subclass
 * feeds decoded keys in through AddKeys; ReadKey takes them from the head, and ReadLine builds an
 * edited, echoed line on top of it. Output operations end in Changed, where the subclass may
 * flush.
 */
#include "platform/console/model_console.h"

#include "platform/console/exit_chain.h"
#include "platform/wait/wait.h"

namespace console {
namespace {

constexpr size_t kMaxLine = 255;

// How many bytes at the end of `line` make up its last shown character: a
// whole UTF-8 sequence takes one cell, any other byte one cell of its own.
size_t LastCharacterBytes(const std::string& line) {
  size_t n = line.size();
  size_t start = n;
  while (start > 0 && n - start < 3 && (uint8_t(line[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0 || start == n) return 1;
  uint8_t lead = uint8_t(line[start - 1]);
  size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  // The lead byte must announce exactly the bytes found: for 61 C3 A9 start stops at 2, C3
  // announces 2 and 3 - 2 + 1 is 2, so both go. For 61 A9 the lead 61 announces 0, and only the
  // stray A9 goes.
  return length == n - start + 1 ? length : 1;
}

}  // namespace

void ModelConsole::Write(std::string_view text) {
  screen_.Write(text);
  Changed();
}

void ModelConsole::WriteChar(uint8_t ch) {
  screen_.WriteByte(ch);
  Changed();
}

std::string ModelConsole::ReadLine() {
  std::string line;
  for (;;) {
    if (keyHead_ == keys_.size() && (InputEnded() || !WaitForKeys())) break;
    // WaitForKeys may return true with nothing arrived, so the end of input is checked again
    // before ReadKey.
    if (keyHead_ == keys_.size()) continue;
    uint8_t key = ReadKey();
    if (key == kEnter) break;
    if (key == kBackspace) {
      if (!line.empty()) {
        line.resize(line.size() - LastCharacterBytes(line));
        Write("\b \b");
      }
    } else if (key >= 32 && key != 127 && line.size() < kMaxLine) {
      line.push_back(char(key));
      WriteChar(key);
    }
  }
  Write("\r\n");
  return line;
}

bool ModelConsole::KeyPressed() {
  FetchKeys();
  BreakAtHead();
  return keyHead_ < keys_.size();
}

uint8_t ModelConsole::ReadKey() {
  while (keyHead_ == keys_.size()) {
    if (!WaitForKeys()) return 0;
  }
  BreakAtHead();
  uint8_t key = uint8_t(keys_[keyHead_++]);
  idle::Found();  // a key read
  if (keyHead_ == keys_.size()) {
    keys_.clear();
    keyHead_ = 0;
  }
  return key;
}

void ModelConsole::RestoreScreen(const SavedScreen& saved) {
  screen_.Restore(saved);
  Changed();
}

void ModelConsole::Changed() {
  idle::Found();  // the program acted: the screen changed
  AfterOutput();
}

void ModelConsole::AddKeys(std::string_view keys) {
  for (char key : keys) {
    if (key == kCtrlC && break_ && !breakInTurn_) Break();
    keys_.push_back(key);
  }
  // An in-turn Ctrl+C that lands at the head has no unread key before it, so it ends the program
  // now.
  BreakAtHead();
}

void ModelConsole::BreakAtHead() {
  if (break_ && keyHead_ < keys_.size() && keys_[keyHead_] == kCtrlC) Break();
}

void ModelConsole::Break() { Halt(ExitCode); }

void ModelConsole::GotoXY(int column, int row) {
  screen_.MoveTo(column, row);
  Changed();
}

void ModelConsole::SetScreenSize(int columns, int rows) {
  // Must come before SetSize, which discards the old cells without telling the listener.
  BeforeNewBuffer();
  screen_.SetSize(columns, rows);
  Changed();
}

void ModelConsole::Edit(void (Screen::*operation)()) {
  (screen_.*operation)();
  Changed();
}

}  // namespace console
