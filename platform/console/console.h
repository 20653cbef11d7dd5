#pragma once
// The console window of the four console programs: a screen model with a cursor,
// shown on a real terminal (terminal mode) or written out row by row (stream mode).
//
// Columns and rows are counted from 1. Characters written go through the
// console's rules: 13 ends the line, 10 is ignored, 8 moves back and blanks,
// 7 beeps, 32..255 are shown (valid UTF-8 as one character), lines wrap after
// the last column, and nothing below 32, 127 or 128..159 reaches the terminal raw.
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// The visible screen's cells, row after row, and the cursor, as SaveScreen took them.
struct SavedScreen {
  std::u32string cells;
  int columns = 0, rows = 0;
  int column = 1, row = 1;
};

constexpr int kEnter = 13, kBackspace = 8, kCtrlBackspace = 127, kEscape = 27, kCtrlC = 3;

class Console {
 public:
  virtual ~Console() = default;

  // Output.
  virtual void Write(std::string_view text) = 0;  // the bytes, through the character rules
  virtual void WriteChar(uint8_t ch) = 0;
  void WriteLine(std::string_view text = {}) { Write(text); Write("\r\n"); }
  virtual void Flush() = 0;  // show everything written so far

  // Input. ReadLine is the console's own line editor (echo, Backspace), at most 255 characters.
  virtual std::string ReadLine() = 0;
  virtual bool KeyPressed() = 0;  // yields (dispatches pending events) first
  virtual uint8_t ReadKey() = 0;  // waits for a key
  virtual bool InputEnded() = 0;  // stream mode: standard input is at its end and drained

  // Cursor and screen.
  virtual int WhereX() = 0;
  virtual int WhereY() = 0;  // row within the visible screen (1..visible rows)
  virtual void GotoXY(int column, int row) = 0;
  virtual void ClrEol() = 0;
  virtual void ShowCursor(bool visible) = 0;
  virtual void SetScreenSize(int columns, int rows) = 0;  // buffer size; default 80 x 25
  virtual int ScreenColumns() = 0;
  virtual int ScreenRows() = 0;  // visible rows (25)

  // Something drawn over the screen for a while (a local prompt) and the screen put back
  // as it was, the cursor too; rows beyond the current size are left out.
  virtual SavedScreen SaveScreen() = 0;
  virtual void RestoreScreen(const SavedScreen& saved) = 0;

  // The six erase operations (cells of the visible screen; the cursor stays unless stated).
  virtual void EraseScreenFromCursor() = 0;
  virtual void EraseScreenToCursor() = 0;
  virtual void ClearScreen() = 0;  // cursor to 1,1, view to the top
  virtual void EraseLineFromCursor() = 0;
  virtual void EraseLineToCursor() = 0;
  virtual void EraseLine() = 0;

  // Ctrl+C: with the break switch on (the default) it ends the program through
  // the exit handlers; off, it is the key 3.
  virtual void SetBreak(bool enabled) = 0;
  // Keys without a character (cursor, function keys) delivered as their VT100
  // sequences (ESC [ A ...) instead of being dropped. Off by default.
  virtual void SetKeySequences(bool enabled) = 0;
  // From now on text output goes to standard output as a stream, while keys,
  // cursor positioning and line clearing keep acting on the console.
  virtual void RedirectTextOutput() = 0;
};

// The program's console: created on first use, terminal mode when standard
// input and output are terminals, stream mode otherwise.
Console& Crt();
// Tests put a scripted console in its place (nullptr restores the real one).
void SetConsole(Console* replacement);

}  // namespace console
