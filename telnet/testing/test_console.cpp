/*
 * Keeps a screen in memory as rows of characters and a cursor. Written text is logged whole, then
 * goes through Put one character at a time, which draws it or acts on it. The erase methods turn
 * the cursor position into cell numbers and blank a range, leaving the cursor alone except when
 * the whole screen is cleared.
 */
#include "telnet/testing/test_console.h"

namespace {
int Cell(int x, int y) { return (y - 1) * TestConsole::kColumns + (x - 1); }
}  // namespace

std::string TestConsole::written() const {
  std::string all;
  for (const auto& w : writes_) all += w;
  return all;
}

std::string TestConsole::Row(int row) const {
  std::string r = rows_[row - 1];
  // In a blank row nothing is found, and npos + 1 wraps to 0, so the whole row is erased.
  r.erase(r.find_last_not_of(' ') + 1);
  return r;
}

void TestConsole::Write(std::string_view text) {
  writes_.emplace_back(text);
  for (unsigned char c : text) Put(c);
}

void TestConsole::NewLine() {
  x_ = 1;
  if (y_ < kRows) {
    ++y_;
  } else {
    rows_.erase(rows_.begin());
    rows_.emplace_back(kColumns, ' ');
  }
}

void TestConsole::Put(unsigned char c) {
  switch (c) {
    case 13:
      NewLine();
      return;
    case 8:
      if (x_ > 1) --x_;
      rows_[y_ - 1][x_ - 1] = ' ';
      return;
    case 7:
      ++beeps_;
      return;
    default:
      if (c < 32) return;
      rows_[y_ - 1][x_ - 1] = static_cast<char>(c);
      // The wrap comes at once after column 80, so x_ stays a valid column.
      if (++x_ > kColumns) NewLine();
  }
}

uint8_t TestConsole::ReadKey() {
  if (keys_.empty()) return 0;
  uint8_t k = static_cast<uint8_t>(keys_.front());
  keys_.pop_front();
  return k;
}

void TestConsole::GotoXY(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  x_ = column;
  y_ = row;
}

void TestConsole::Fill(int fromCell, int toCell) {
  for (int cell = fromCell; cell < toCell; ++cell) rows_[cell / kColumns][cell % kColumns] = ' ';
}


void TestConsole::EraseScreenFromCursor() { Fill(Cell(x_, y_), kColumns * kRows); }
void TestConsole::EraseScreenToCursor() { Fill(0, Cell(x_, y_)); }
void TestConsole::ClearScreen() {
  Fill(0, kColumns * kRows);
  x_ = y_ = 1;
}
// The end is the next row's first cell; for row 25 that is 2000, one past the last.
void TestConsole::EraseLineFromCursor() { Fill(Cell(x_, y_), Cell(1, y_ + 1)); }
void TestConsole::EraseLineToCursor() { Fill(Cell(1, y_), Cell(x_, y_)); }
void TestConsole::EraseLine() { Fill(Cell(1, y_), Cell(1, y_ + 1)); }
