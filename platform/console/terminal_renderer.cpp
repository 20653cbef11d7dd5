#include "platform/console/terminal_renderer.h"

#include <algorithm>
#include <cstring>

namespace console {

TerminalRenderer::TerminalRenderer(Screen& screen) : screen_(screen) {
  SetTerminalSize(termRows_, termColumns_);
}

void TerminalRenderer::SetTerminalSize(int rows, int columns) {
  termRows_ = std::max(rows, 1);
  termColumns_ = std::max(columns, 1);
  shown_.assign(termRows_, ShownRow{std::vector<Char>(termColumns_, kBlank), false, false});
  ring_ = 0;
  window_.SetSize(termRows_, termColumns_, screen_.CursorRowNow());
  shownTop_ = deepestTop_ = window_.Top();
  Forget();
}

void TerminalRenderer::Resize(int rows, int columns) {
  if (std::max(rows, 1) == termRows_ && std::max(columns, 1) == termColumns_) {
    // The program continued after a stop: the shell wrote meanwhile, and the
    // screen is drawn again where it was.
    for (ShownRow& row : shown_) row.known = row.blank = false;
    Forget();
    return;
  }
  SetTerminalSize(rows, columns);
  clear_ = true;
}

void TerminalRenderer::Forget() {
  curRow_ = curColumn_ = 0;
  cursorShown_ = true;  // a hidden cursor is hidden again
  renderedChanges_ = ~uint64_t(0);
}

void TerminalRenderer::BeforeScroll() {
  // A row that scrolls out of view unseen would be missing from the terminal's
  // history: draw first. After scrolls not yet drawn, the terminal shows the
  // window's top row further down. The cursor is placed by the frame's render:
  // placed here, it would only cost a carriage return before the next line feed.
  int top = window_.Top();
  if (!Shows(origin_ + pendingScroll_ + top - 1, top) && !screen_.RowBlank(top)) DrawRows();
}

bool TerminalRenderer::Shows(int termRow, int row) const {
  if (termRow < 1 || termRow > termRows_) return false;
  const ShownRow& shown = Shown(termRow);
  if (!shown.known) return false;
  const Char* cells = screen_.Row(row) + left_;
  int width = Width();
  if (shown.blank) return std::all_of(cells, cells + width, [](Char c) { return c == kBlank; });
  return std::equal(cells, cells + width, shown.cells.begin()) &&
         std::all_of(shown.cells.begin() + width, shown.cells.end(), [](Char c) { return c == kBlank; });
}

bool TerminalRenderer::Dirty() const {
  return pendingScroll_ > 0 || bell_ || clear_ || screen_.Changes() != renderedChanges_ ||
         cursorVisible_ != cursorShown_;
}

int TerminalRenderer::LastUsedRow() {
  int last = screen_.CursorRowNow();
  for (int row = screen_.VisibleRows(); row > last; --row) {
    if (!screen_.RowBlank(row)) return row;
  }
  return last;
}

void TerminalRenderer::TakeRows() {
  // A screen that scrolled is full; a window below the screen's top row has
  // been on rows below the terminal's bottom, so its rows are all in use.
  if (pendingScroll_ > 0) taken_ = screen_.VisibleRows();
  pendingScroll_ = 0;
  int top = window_.Top();
  taken_ = std::max({taken_, LastUsedRow(), top > 1 ? top + termRows_ - 1 : 0});
}

void TerminalRenderer::PlaceRegion() {
  origin_ += pendingScroll_;  // the terminal still shows the rows where they were
  TakeRows();
  int top = window_.Top();
  // The rows in use end on the terminal's bottom row at the lowest; a short
  // terminal shows its window, and what is above the window is gone from it.
  int target = std::max(2 - top, std::min(origin_, termRows_ - taken_ + 1));
  // Rows go up into the terminal's history by line feeds on its bottom row,
  // each row coming in drawn before the next, so a stream of lines reaches the
  // terminal as lines. A window that moves back down to rows it showed before
  // is redrawn instead, so they do not go into the history again.
  int again = std::max(0, std::min(top, deepestTop_) - shownTop_);
  int feeds = std::min(origin_ - target - again, termRows_ + kVisibleRows);
  shownTop_ = top;
  deepestTop_ = std::max(deepestTop_, top);
  if (feeds > 0) {
    // Rows of the region that the feeds push out are drawn first.
    int pushedOut = std::min({feeds, termRows_, origin_ + taken_ - 1});
    for (int termRow = std::max(origin_, 1); termRow <= pushedOut; ++termRow) DrawRow(termRow);
    if (curRow_ != termRows_) MoveTerminalCursor(termRows_, 1);  // a feed returns the carriage
    for (int i = 0; i < feeds; ++i) {
      FeedLine();
      --origin_;
      int row = termRows_ - origin_ + 1;
      if (row >= 1 && row <= taken_) DrawRow(termRows_);
    }
  }
  origin_ = target;
}

void TerminalRenderer::ClearTerminal() {
  clear_ = false;
  TakeRows();
  shownTop_ = deepestTop_ = window_.Top();
  origin_ = 2 - shownTop_;
  MoveTerminalCursor(1, 1);
  out_ += "\x1b[J";
  for (ShownRow& row : shown_) row.known = row.blank = true;
}

void TerminalRenderer::FeedLine() {
  out_ += lineEnd_;
  ring_ = (ring_ + 1) % termRows_;
  ShownRow& bottom = Shown(termRows_);
  bottom.known = bottom.blank = true;
  curRow_ = termRows_;
  curColumn_ = 1;
}

void TerminalRenderer::AppendCells(const Char* cells, int from, int to) {
  if (from >= to) return;
  Char all = 0;
  for (int x = from; x < to; ++x) all |= cells[x];
  if (all < 0x80) {
    // Only ASCII (nearly always): one byte a cell.
    size_t at = out_.size();
    out_.resize(at + size_t(to - from));
    char* o = out_.data() + at;
    for (int x = from; x < to; ++x) o[x - from] = char(cells[x]);
    return;
  }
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
    out_ += lineEnd_;  // not on the bottom row: no scroll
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

void TerminalRenderer::DrawRow(int termRow) {
  ShownRow& shown = Shown(termRow);
  int row = termRow - origin_ + 1;
  const Char* cells = screen_.Row(row) + left_;
  uint64_t stamp = screen_.RowChanged(row);
  // Most rows of a render are the ones drawn before, unchanged since.
  if (shown.known && !shown.blank && shown.from == cells && shown.stamp == stamp) return;
  const Char* had = shown.cells.data();
  int width = Width();  // beyond it the terminal's row is blank
  int content = width;  // cells up to here hold something other than blanks
  while (content > 0 && cells[content - 1] == kBlank) --content;
  int first = 0, last = termColumns_ - 1;
  if (shown.blank) {
    // Drawn from column 1, leading blanks too: a line scrolled in arrives as a plain line.
    if (content == 0) return;
    last = content - 1;
  } else if (shown.known) {
    // The same cells drawn from another row (it scrolled): one comparison tells.
    if (std::memcmp(cells, had, size_t(width) * sizeof(Char)) == 0) first = width;
    while (first < width && cells[first] == had[first]) ++first;
    if (first == width) {
      while (first < termColumns_ && had[first] == kBlank) ++first;
      if (first == termColumns_) {
        shown.from = cells;
        shown.stamp = stamp;
        return;
      }
    }
    while (last >= width && had[last] == kBlank) --last;
    if (last < width) {
      while (cells[last] == had[last]) --last;
    }
  }
  bool clearTail = last >= content;
  int drawEnd = clearTail ? content : last + 1;
  if (first < drawEnd || clearTail) MoveTerminalCursor(termRow, first + 1);
  AppendCells(cells, first, drawEnd);
  if (first < drawEnd) {
    // After the terminal's last column its cursor waits to wrap: position unknown.
    curColumn_ = drawEnd + 1;
    if (drawEnd >= termColumns_) curRow_ = curColumn_ = 0;
  }
  if (clearTail) {
    if (curRow_ == 0) MoveTerminalCursor(termRow, drawEnd + 1);
    out_ += "\x1b[K";
  }
  std::copy(cells, cells + width, shown.cells.begin());
  std::fill(shown.cells.begin() + width, shown.cells.end(), kBlank);
  shown.known = true;
  shown.blank = false;
  shown.from = cells;
  shown.stamp = stamp;
}

void TerminalRenderer::DrawRows() {
  window_.Follow(screen_.CursorRowNow());
  left_ = window_.Left(screen_.CursorColumnNow());
  if (clear_) ClearTerminal();
  else PlaceRegion();
  int last = std::min(termRows_, origin_ + taken_ - 1);
  for (int termRow = std::max(origin_, 1); termRow <= last; ++termRow) DrawRow(termRow);
}

void TerminalRenderer::Render() {
  DrawRows();
  if (bell_) {
    out_ += '\a';
    bell_ = false;
  }
  int termRow = std::clamp(origin_ + screen_.CursorRowNow() - 1, 1, termRows_);
  int termColumn = std::clamp(screen_.CursorColumnNow() - left_, 1, termColumns_);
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
  if (onEmptyRow) return;
  if (termRow == termRows_) {
    FeedLine();
  } else {
    out_ += lineEnd_;
    ++curRow_;
  }
}

void TerminalRenderer::Restart() {
  bool visible = cursorVisible_;
  Finish();
  origin_ = curRow_;
  taken_ = 0;
  pendingScroll_ = 0;
  window_.SetSize(termRows_, termColumns_, 1);
  shownTop_ = deepestTop_ = 1;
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
