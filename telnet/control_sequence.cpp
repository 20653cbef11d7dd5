/*
 * Acts on a cursor sequence once its ESC and [ have been taken from the host's stream.
 * HandleControlSequence has ReadParameters pull bytes until the final one, which stays in the
 * session's ch and selects the action. Cursor moves go through MoveCursor, which keeps them on the
 * screen; erasing goes straight to the console, and the cursor report goes back to the host.
 */
#include "telnet/control_sequence.h"

#include <string>

#include "telnet/relay.h"

// Columns are wrapped before rows are clamped, since wrapping can itself leave the screen. Column
// 85 on row 3 becomes column 5 on row 4; column 81 on row 25 gives row 26, which ends at column 80
// of row 25. Going off the top or bottom sets both coordinates, not just the row.
void MoveCursor(TelnetClient& c, int16_t column16, int16_t row16) {
  int column = column16, row = row16;
  while (column < 1) {
    row -= 1;
    column += kScreenColumns;
  }
  while (column > kScreenColumns) {
    row += 1;
    column -= kScreenColumns;
  }
  if (row < 1) {
    row = 1;
    column = 1;
  }
  if (row > kScreenRows) {
    row = kScreenRows;
    column = kScreenColumns;
  }
  c.crt.GotoXY(column, row);
}

namespace {

struct Parameters {
  uint8_t value[kMaxParameters] = {};
  uint8_t p1() const { return value[0]; }
  uint8_t p2() const { return value[1]; }
};

// Parameters are read up to the final byte, which is left in s.ch. Those past
// the tenth are read and dropped.
Parameters ReadParameters(TelnetClient& c) {
  TelnetSession& s = c.s;
  Parameters p;
  int j = 0;
  s.ch = NextByte(c);
  for (;;) {
    // j moves on once per separator, so an omitted parameter keeps its place as 0: 5;;7 gives 5,
    // 0, 7.
    ++j;
    if (s.ch == '?') s.ch = NextByte(c);
    while (s.ch >= '0' && s.ch <= '9') {
      if (j <= kMaxParameters) {
        p.value[j - 1] = static_cast<uint8_t>(p.value[j - 1] * 10 + (s.ch - '0'));
      }
      s.ch = NextByte(c);
    }
    if (s.ch != ';') break;
    s.ch = NextByte(c);
  }
  return p;
}

// An omitted parameter and an explicit 0 both arrive as 0, so ESC [ A and ESC [ 0 A each move one
// row.
int CountOrOne(uint8_t n) { return n == 0 ? 1 : n; }

void ReportCursor(TelnetClient& c) {
  Text report = "\x1b[" + std::to_string(c.crt.WhereY()) + ";" +
                std::to_string(c.crt.WhereX()) + "R";
  SendToHost(c, report);
}

}  // namespace

void HandleControlSequence(TelnetClient& c) {
  TelnetSession& s = c.s;
  Parameters p = ReadParameters(c);
  // The stream can end inside the parameters, and then there is no final byte to act on.
  if (s.streamEnded) return;
  console::Console& crt = c.crt;
  int column = crt.WhereX(), row = crt.WhereY();
  switch (s.ch) {
    case 'A':
      MoveCursor(c, column, row - CountOrOne(p.p1()));
      break;
    case 'B':
      MoveCursor(c, column, row + CountOrOne(p.p1()));
      break;
    case 'C':
      MoveCursor(c, column + CountOrOne(p.p1()), row);
      break;
    case 'D':
      MoveCursor(c, column - CountOrOne(p.p1()), row);
      break;
    case 'H':
      // The sequence gives the row first but MoveCursor takes the column first: ESC [ 12;30 H goes
      // to column 30 of row 12.
      MoveCursor(c, CountOrOne(p.p2()), CountOrOne(p.p1()));
      break;
    case 'J':
      if (p.p1() == 0) crt.EraseScreenFromCursor();
      if (p.p1() == 1) crt.EraseScreenToCursor();
      if (p.p1() == 2) crt.ClearScreen();
      break;
    case 'K':
      if (p.p1() == 0) crt.EraseLineFromCursor();
      if (p.p1() == 1) crt.EraseLineToCursor();
      if (p.p1() == 2) crt.EraseLine();
      break;
    case 'n':
      if (p.p1() == 6) ReportCursor(c);
      break;
    default:
      break;  // other sequences (attributes "m", modes "h"/"l", ...) are taken and ignored
  }
}
