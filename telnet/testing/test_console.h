#pragma once
// A console for tests: an 80 x 25 screen with the console's character rules,
// keys from a script, and a log of what was written.
#include <deque>
#include <string>
#include <vector>

#include "platform/console/console.h"

class TestConsole : public console::Console {
 public:
  static constexpr int kColumns = 80, kRows = 25;

  TestConsole() { rows_.assign(kRows, std::string(kColumns, ' ')); }

  void TypeKeys(const std::string& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  // Writes in the order the session made them (one entry per Write or WriteChar).
  const std::vector<std::string>& writes() const { return writes_; }
  std::string written() const;
  std::string Row(int row) const;  // trailing blanks removed
  int beeps() const { return beeps_; }
  bool cursorShown() const { return cursorShown_; }
  void SetLineToRead(const std::string& line) { line_ = line; }

  void Write(std::string_view text) override;
  void WriteChar(uint8_t ch) override { Write(std::string(1, static_cast<char>(ch))); }
  void Flush() override {}
  std::string ReadLine() override { return line_; }
  bool KeyPressed() override { return !keys_.empty(); }
  uint8_t ReadKey() override;
  bool InputEnded() override { return keys_.empty(); }
  int WhereX() override { return x_; }
  int WhereY() override { return y_; }
  void GotoXY(int column, int row) override;
  void ClrEol() override { EraseLineFromCursor(); }
  void ShowCursor(bool visible) override { cursorShown_ = visible; }
  void SetScreenSize(int, int) override {}
  int ScreenColumns() override { return kColumns; }
  int ScreenRows() override { return kRows; }
  void EraseScreenFromCursor() override;
  void EraseScreenToCursor() override;
  void ClearScreen() override;
  void EraseLineFromCursor() override;
  void EraseLineToCursor() override;
  void EraseLine() override;
  void SetBreak(bool enabled) override { breakOn_ = enabled; }
  void SetKeySequences(bool enabled) override { keySequences_ = enabled; }
  void RedirectTextOutput() override {}

  bool breakOn_ = true;
  bool keySequences_ = false;

 private:
  void Put(unsigned char c);
  void NewLine();
  void Fill(int fromCell, int toCell);  // cells counted from 0, toCell excluded

  std::vector<std::string> rows_;
  int x_ = 1, y_ = 1;
  int beeps_ = 0;
  bool cursorShown_ = true;
  std::deque<char> keys_;
  std::string line_;
  std::vector<std::string> writes_;
};
