#include "platform/console/terminal_renderer.h"

#include <algorithm>

namespace console {

TerminalRenderer::TerminalRenderer(Screen& screen) : screen_(screen) {}

void TerminalRenderer::SetTerminalSize(int rows, int columns) {
  termRows_ = std::max(rows, 1);
  termColumns_ = std::max(columns, 1);
  for (ShownRow& row : shown_) row.known = false;
  origin_ = std::clamp(origin_, 1, std::max(1, termRows_ - taken_ + 1));
  curRow_ = curColumn_ = 0;
  cursorShown_ = true;  // a hidden cursor is hidden again
  renderedChanges_ = ~uint64_t(0);
}

void TerminalRenderer::BeforeScroll() {
  // A row that leaves the model unseen would be missing from the terminal's
  // history: draw first. After scrolls not yet drawn, the terminal shows
  // model row 1 further down the region.
  const Char* top = screen_.Row(1);
  int index = pendingScroll_;
  bool shown = index < taken_ && shown_[index].known &&
               shown_[index].cells.size() == size_t(screen_.Columns()) &&
               std::equal(top, top + screen_.Columns(), shown_[index].cells.begin());
  if (!shown && !screen_.RowBlank(1)) Render();
}

bool TerminalRenderer::Dirty() const {
  return pendingScroll_ > 0 || bell_ || screen_.Changes() != renderedChanges_ ||
         cursorVisible_ != cursorShown_;
}

void TerminalRenderer::ApplyScroll() {
  if (pendingScroll_ == 0) return;
  int n = pendingScroll_;
  pendingScroll_ = 0;
  origin_ += n;
  int keep = std::max(taken_ - n, 0);
  for (int i = 0; i < keep; ++i) std::swap(shown_[i], shown_[i + n]);
  taken_ = keep;
}

int TerminalRenderer::LastUsedRow() {
  int last = screen_.CursorRowNow();
  for (int row = screen_.VisibleRows(); row > last; --row) {
    if (!screen_.RowBlank(row)) return row;
  }
  return last;
}

void TerminalRenderer::TakeRows(int lastRow) {
  if (lastRow <= taken_) return;
  if (int(shown_.size()) < lastRow) shown_.resize(lastRow);
  // Rows that were below the program's start may still hold something.
  for (int row = taken_ + 1; row <= lastRow; ++row) {
    shown_[row - 1].cells.assign(screen_.Columns(), kBlank);
    shown_[row - 1].known = false;
  }
  taken_ = lastRow;
  int excess = origin_ + lastRow - 1 - termRows_;
  excess = std::min(excess, origin_ - 1);  // a terminal too short shows the top part
  if (excess <= 0) return;
  // Line feeds on the bottom row scroll the terminal up into its history.
  // Each row coming in is drawn there before the next line feed, so a stream
  // of lines reaches the terminal as plain lines.
  MoveTerminalCursor(termRows_, 1);
  int width = std::min(screen_.Columns(), termColumns_);
  for (int row = lastRow - excess + 1; row <= lastRow; ++row) {
    out_ += "\r\n";
    if (row < 1) continue;
    const Char* cells = screen_.Row(row);
    int content = width;
    while (content > 0 && cells[content - 1] == kBlank) --content;
    AppendCells(cells, 0, content);
    std::copy(cells, cells + screen_.Columns(), shown_[row - 1].cells.begin());
    shown_[row - 1].known = true;
  }
  origin_ -= excess;
  curRow_ = curColumn_ = 0;
}

void TerminalRenderer::AppendCells(const Char* cells, int from, int to) {
  for (int x = from; x < to; ++x) {
    Char c = cells[x];
    if (c < 0x80) out_ += char(c);
    else AppendUtf8(TerminalWidth(c) == 1 ? c : kReplacement, out_);
  }
}

void TerminalRenderer::MoveTerminalCursor(int termRow, int termColumn) {
  if (termRow == curRow_ && termColumn == curColumn_) return;
  if (termRow == curRow_ && termColumn == 1) {
    out_ += '\r';
  } else if (termRow == curRow_ + 1 && termColumn == 1 && curRow_ > 0) {
    out_ += "\r\n";  // not on the bottom row: no scroll
  } else {
    out_ += "\x1b[";
    out_ += std::to_string(termRow);
    if (termColumn != 1) {
      out_ += ';';
      out_ += std::to_string(termColumn);
    }
    out_ += 'H';
  }
  curRow_ = termRow;
  curColumn_ = termColumn;
}

void TerminalRenderer::DrawRow(int row) {
  int termRow = origin_ + row - 1;
  if (termRow < 1 || termRow > termRows_) return;
  ShownRow& shown = shown_[row - 1];
  if (shown.cells.size() != size_t(screen_.Columns())) {
    shown.cells.assign(screen_.Columns(), kBlank);
    shown.known = false;
  }
  const Char* cells = screen_.Row(row);
  int width = std::min(screen_.Columns(), termColumns_);
  int first = 0, last = width - 1;
  if (shown.known) {
    while (first < width && cells[first] == shown.cells[first]) ++first;
    if (first == width) return;
    while (cells[last] == shown.cells[last]) --last;
  }
  int content = width;  // cells up to here hold something other than blanks
  while (content > 0 && cells[content - 1] == kBlank) --content;
  bool clearTail = last >= content;
  int drawEnd = clearTail ? content : last + 1;
  if (first < drawEnd || clearTail) MoveTerminalCursor(termRow, first + 1);
  AppendCells(cells, first, drawEnd);
  if (first < drawEnd) {
    // After the terminal's last column its cursor waits to wrap: position unknown.
    curColumn_ = drawEnd + 1;
    if (drawEnd >= termColumns_) curRow_ = curColumn_ = 0;
  }
  if (clearTail && drawEnd < termColumns_) {
    if (curRow_ == 0) MoveTerminalCursor(termRow, drawEnd + 1);
    out_ += "\x1b[K";
  }
  std::copy(cells, cells + screen_.Columns(), shown.cells.begin());
  shown.known = true;
}

void TerminalRenderer::Render() {
  ApplyScroll();
  TakeRows(LastUsedRow());
  for (int row = 1; row <= taken_; ++row) DrawRow(row);
  if (bell_) {
    out_ += '\a';
    bell_ = false;
  }
  int termRow = std::clamp(origin_ + screen_.CursorRowNow() - 1, 1, termRows_);
  int termColumn = std::min(screen_.CursorColumnNow(), termColumns_);
  MoveTerminalCursor(termRow, termColumn);
  if (cursorVisible_ != cursorShown_) {
    out_ += cursorVisible_ ? "\x1b[?25h" : "\x1b[?25l";
    cursorShown_ = cursorVisible_;
  }
  renderedChanges_ = screen_.Changes();
}

void TerminalRenderer::Finish() {
  cursorVisible_ = true;
  Render();
  int last = LastUsedRow();
  int termRow = std::clamp(origin_ + last - 1, 1, termRows_);
  MoveTerminalCursor(termRow, 1);
  bool onEmptyRow = last == screen_.CursorRowNow() && screen_.CursorColumnNow() == 1 && screen_.RowBlank(last);
  if (!onEmptyRow) {
    out_ += "\r\n";
    curRow_ = std::min(termRow + 1, termRows_);
  }
}

void TerminalRenderer::Restart() {
  bool visible = cursorVisible_;
  Finish();
  origin_ = curRow_;
  taken_ = 0;
  pendingScroll_ = 0;
  cursorVisible_ = visible;
  renderedChanges_ = ~uint64_t(0);
}

void TerminalRenderer::Release() {
  cursorVisible_ = true;
  Render();
  MoveTerminalCursor(std::clamp(origin_ + screen_.CursorRowNow() - 1, 1, termRows_), 1);
  out_ += "\x1b[J";
}

std::string TerminalRenderer::Take() {
  std::string bytes;
  bytes.swap(out_);
  return bytes;
}

}  // namespace console
