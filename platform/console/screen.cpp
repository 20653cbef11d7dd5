/*
 * Keeps a grid of character cells in a ring of rows, so that scrolling at the bottom turns the
 * ring instead of copying cells. Written bytes pass through the UTF-8 assembler or, for plain
 * ASCII, straight into the row; a full row ends at once, so the cursor stays inside the grid
 * between calls. The listener hears of a row or scroll before it happens, while the old content is
 * still readable. An open UTF-8 sequence is settled before the cursor is moved or cells are
 * erased.
 */
#include "platform/console/screen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace console {

Screen::Screen(int columns, int bufferRows) { SetSize(columns, bufferRows); }

void Screen::SetSize(int columns, int bufferRows) {
  columns_ = std::clamp(columns, 1, 1000);
  bufferRows_ = std::clamp(bufferRows, 1, 10000);
  visibleRows_ = std::min(bufferRows_, kVisibleRows);
  cells_.assign(size_t(columns_) * bufferRows_, kBlank);
  ringTop_ = cursorX_ = cursorY_ = viewTop_ = 0;
  utf8_ = Utf8Assembler();
  // The change counter carries on across a new buffer, so the fresh stamps are above those handed
  // out before.
  stamps_.assign(size_t(bufferRows_), ++changes_);
}

namespace {

bool PlainAscii(char b) { return b >= 32 && b < 127; }

// The length of the run of plain ASCII at the start of [p, end), eight bytes at a
// time: a byte below 32 sets its top bit in w - 32 (and not in w), one above 126
// in w + 1 or in w itself.
size_t PlainRun(const char* p, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
  const char* q = p;
  for (; end - q >= 8; q += 8) {
    uint64_t w;
    std::memcpy(&w, q, 8);
    // Byte 1F minus 20 gives FF and 7F plus 1 gives 80, so both show a top bit. A borrow or carry
    // into a neighbour starts only at a byte that is itself not plain, so a false hit never comes
    // alone; the byte loop below then finds the exact end.
    if ((((w - kOnes * 32) & ~w) | (w + kOnes) | w) & kTops) break;
  }
  while (q < end && PlainAscii(*q)) ++q;
  return size_t(q - p);
}

}  // namespace

void Screen::Write(std::string_view bytes) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    // With a sequence open, even plain ASCII goes through WriteByte, which settles the sequence
    // before placing the character.
    if (!PlainAscii(*p) || utf8_.Pending()) {
      WriteByte(uint8_t(*p++));
      continue;
    }
    // A run of plain ASCII goes into the row as it is, up to the row's end.
    Char* row = BufferRow(cursorY_) + cursorX_;
    size_t n = PlainRun(p, p + std::min<std::ptrdiff_t>(end - p, columns_ - cursorX_));
    for (size_t i = 0; i < n; ++i) row[i] = Char(uint8_t(p[i]));
    cursorX_ += int(n);
    // Changed adds the last one, so a run of 5 counts 4 + 1, as five calls of Put would.
    changes_ += n - 1;
    Changed(cursorY_);
    p += n;
    if (cursorX_ >= columns_) LineEnd();
  }
}

void Screen::WriteByte(uint8_t byte) {
  if (byte >= 0x80) {
    decoded_.clear();
    utf8_.Feed(byte, decoded_);
    for (Char c : decoded_) Put(Showable(c));
    return;
  }
  // Settling may put characters and move the cursor, so it precedes the control codes that depend
  // on the position.
  Settle();
  switch (byte) {
    case 13: LineEnd(); return;
    case 8:
      if (cursorX_ > 0) {
        --cursorX_;
        BufferRow(cursorY_)[cursorX_] = kBlank;
        Changed(cursorY_);
      }
      return;
    case 7:
      if (listener_) listener_->Beep();
      return;
    default:
      if (byte >= 32) Put(Showable(byte));  // 127 takes a cell, shown as the replacement
      return;  // 10 and the other control characters do nothing
  }
}

void Screen::Settle() {
  if (!utf8_.Pending()) return;
  decoded_.clear();
  utf8_.Drain(decoded_);
  for (Char c : decoded_) Put(Showable(c));
}

void Screen::Put(Char c) {
  BufferRow(cursorY_)[cursorX_] = c;
  Changed(cursorY_);
  if (++cursorX_ >= columns_) LineEnd();
}

void Screen::LeaveRow() {
  if (listener_) listener_->LeavingRow(cursorY_ - viewTop_ + 1);
}

void Screen::LineEnd() {
  LeaveRow();
  cursorX_ = 0;
  ++changes_;
  if (cursorY_ + 1 < bufferRows_) {
    // With 25 visible rows and viewTop_ 0, leaving row 24 gives 25 >= 25: the view moves down one
    // buffer row.
    bool viewMoves = cursorY_ + 1 >= viewTop_ + visibleRows_;
    if (viewMoves && listener_) listener_->BeforeScroll();
    ++cursorY_;
    if (viewMoves) {
      ++viewTop_;
      if (listener_) listener_->Scrolled(1);
    }
    return;
  }
  // The bottom of the buffer: everything moves up a row.
  if (listener_) listener_->BeforeScroll();
  Blank(0, 0, columns_);
  // The blanked top row becomes the bottom one: with 25 rows and ringTop_ going from 0 to 1,
  // buffer row 24 is stored at (1 + 24) % 25 = 0. The cursor's row number stays the same.
  ringTop_ = (ringTop_ + 1) % bufferRows_;
  if (listener_) listener_->Scrolled(1);
}

int Screen::CursorX() {
  Settle();
  return cursorX_ + 1;
}

int Screen::CursorY() {
  Settle();
  return cursorY_ - viewTop_ + 1;
}

void Screen::MoveTo(int column, int row) {
  Settle();
  int x = std::clamp(column, 1, columns_) - 1;
  int y = viewTop_ + std::clamp(row, 1, visibleRows_) - 1;
  if (y != cursorY_) LeaveRow();
  cursorX_ = x;
  cursorY_ = y;
  ++changes_;
}

void Screen::Blank(int bufferRow, int fromColumn, int toColumn) {
  if (fromColumn >= toColumn) return;
  Char* row = BufferRow(bufferRow);
  std::fill(row + fromColumn, row + toColumn, kBlank);
  Changed(bufferRow);
}

void Screen::EraseScreenFromCursor() {
  Settle();
  Blank(cursorY_, cursorX_, columns_);
  for (int y = cursorY_ + 1; y < viewTop_ + visibleRows_; ++y) Blank(y, 0, columns_);
}

void Screen::EraseScreenToCursor() {
  Settle();
  for (int y = viewTop_; y < cursorY_; ++y) Blank(y, 0, columns_);
  // The cell under the cursor is kept, as the end column is exclusive.
  Blank(cursorY_, 0, cursorX_);
}

void Screen::ClearScreen() {
  Settle();
  // The row the cursor leaves is written as it was shown before the clear.
  if (cursorY_ != viewTop_) LeaveRow();
  std::fill(cells_.begin(), cells_.end(), kBlank);
  ringTop_ = cursorX_ = cursorY_ = viewTop_ = 0;
  std::fill(stamps_.begin(), stamps_.end(), ++changes_);
}

void Screen::EraseLineFromCursor() {
  Settle();
  Blank(cursorY_, cursorX_, columns_);
}

void Screen::EraseLineToCursor() {
  Settle();
  Blank(cursorY_, 0, cursorX_);
}

void Screen::EraseLine() {
  Settle();
  Blank(cursorY_, 0, columns_);
}

// Being const, this does not settle: bytes of an open sequence are not in the saved cells.
SavedScreen Screen::Save() const {
  SavedScreen saved;
  saved.columns = columns_;
  saved.rows = visibleRows_;
  saved.column = cursorX_ + 1;
  saved.row = cursorY_ - viewTop_ + 1;
  saved.cells.reserve(size_t(columns_) * visibleRows_);
  for (int row = 1; row <= visibleRows_; ++row) saved.cells.append(Row(row), size_t(columns_));
  return saved;
}

void Screen::Restore(const SavedScreen& saved) {
  Settle();
  if (saved.columns <= 0 || saved.cells.size() < size_t(saved.columns) * saved.rows) return;
  // A narrower saved screen leaves the rest of each restored row blank, a wider one is cut; rows
  // beyond the saved ones keep their content.
  int columns = std::min(columns_, saved.columns);
  for (int row = 0; row < std::min(visibleRows_, saved.rows); ++row) {
    Char* cells = BufferRow(viewTop_ + row);
    std::fill(cells, cells + columns_, kBlank);
    std::copy_n(&saved.cells[size_t(row) * saved.columns], columns, cells);
    Changed(viewTop_ + row);
  }
  MoveTo(saved.column, saved.row);
}

std::string Screen::RowText(int row) const {
  const Char* cells = Row(row);
  int end = columns_;
  while (end > 0 && cells[end - 1] == kBlank) --end;
  std::string text;
  for (int x = 0; x < end; ++x) AppendUtf8(cells[x], text);
  return text;
}

bool Screen::RowBlank(int row) const {
  const Char* cells = Row(row);
  return std::all_of(cells, cells + columns_, [](Char c) { return c == kBlank; });
}

}  // namespace console
