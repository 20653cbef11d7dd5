/*
 * Turns mouse positions into selection points, splits rows at the selection and yields the text to
 * draw or copy. Anchor and caret are stored in either order; NormalisedSelection sorts them for
 * PartsOfRow, on which PaintRuns builds, and for CopyText. A point may name a row without a line
 * or a column past its end, so its users clamp. PointAt, PaintRuns and InvalidatePointMove all
 * rely on text starting half a unit from the left edge and must change together.
 */
#include "archie/textview/textview_model.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int32_t kRepaintColumns = 255;

bool Before(SelectionPoint a, SelectionPoint b) {
  return a.line < b.line || (a.line == b.line && a.col < b.col);
}

int16_t ToInt16(int32_t value) {
  return int16_t(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                     std::numeric_limits<int16_t>::max()));
}

}  // namespace

int16_t TextViewModel::ColumnAt(int32_t row, int32_t x) const {
  if (!RowExists(row)) return 0;
  const Text& line = DisplayLine(row);
  std::string_view text(line);
  // Stops at the first prefix at least x pixels wide, or at the line's end. With 8 pixel
  // characters, x = 9 gives column 2.
  int32_t k = 0;
  while (k < int32_t(text.size()) && surface_.TextWidth(text.substr(0, std::size_t(k))) < x) ++k;
  return int16_t(k);
}

SelectionPoint TextViewModel::PointAt(int32_t x, int32_t y, PointerAction action) const {
  int32_t row = y / scroller.yUnit + scroller.yPos;
  // Drag subtracts just the half-unit margin, Press half a unit more. With 8 pixel units and
  // characters, unscrolled, x = 8 is column 0 for Press (8 - 8 = 0) but 1 for Drag (8 - 4 = 4).
  int32_t offset = action == PointerAction::Press ? scroller.xUnit : scroller.xUnit / 2;
  int32_t textX = x - offset + scroller.xPos * scroller.xUnit;
  return {ColumnAt(row, textX), ToInt16(row)};
}

std::pair<SelectionPoint, SelectionPoint> TextViewModel::NormalisedSelection() const {
  SelectionPoint anchor = Anchor(), caret = Caret();
  if (Before(caret, anchor)) return {caret, anchor};
  return {anchor, caret};
}

RowParts TextViewModel::PartsOfRow(int32_t row) const {
  RowParts parts;
  int32_t n = RowExists(row) ? int32_t(DisplayLine(row).size()) : 0;
  auto [start, end] = NormalisedSelection();
  // Columns are clamped to the row: a line may have shrunk or changed under a selection.
  if (row > start.line && row < end.line) {
    parts.selected = n;
  } else if (row == start.line && row == end.line) {
    parts.before = std::clamp<int32_t>(start.col, 0, n);
    // Start 3 and end 7 in a row of 5 characters give 3 before, 2 selected (4 cut to 5 - 3) and 0
    // after.
    parts.selected = std::clamp<int32_t>(end.col - start.col, 0, n - parts.before);
  } else if (row == start.line) {
    parts.before = std::clamp<int32_t>(start.col, 0, n);
    parts.selected = n - parts.before;
  } else if (row == end.line) {
    parts.selected = std::clamp<int32_t>(end.col, 0, n);
  } else {
    parts.before = n;
  }
  parts.after = n - parts.before - parts.selected;
  return parts;
}

int32_t TextViewModel::PrefixWidth(int32_t row, int32_t col) const {
  if (!RowExists(row)) return col * scroller.xUnit;
  std::string_view line(DisplayLine(row));
  return surface_.TextWidth(line.substr(0, std::size_t(std::clamp<int32_t>(col, 0, int32_t(line.size())))));
}

void TextViewModel::InvalidatePointMove(SelectionPoint from, SelectionPoint to) {
  int32_t left = scroller.xUnit / 2 - scroller.xPos * scroller.xUnit;
  // A change of line repaints the rows from the old to the new one; on the same line the strip
  // between the two columns is enough.
  if (from.line != to.line) {
    int32_t first = std::min(from.line, to.line), last = std::max(from.line, to.line);
    surface_.Invalidate({left, scroller.yUnit * (first - scroller.yPos),
                         kRepaintColumns * scroller.xUnit, scroller.yUnit * (last - first + 1)});
  } else if (from.col != to.col) {
    int32_t a = PrefixWidth(to.line, std::min(from.col, to.col));
    int32_t b = PrefixWidth(to.line, std::max(from.col, to.col));
    surface_.Invalidate({left + a, scroller.yUnit * (to.line - scroller.yPos), b - a, scroller.yUnit});
  }
}

void TextViewModel::SetSelection(SelectionPoint anchor, SelectionPoint caret) {
  // Must run before the fields are set, while Anchor() and Caret() still give the old points. Only
  // text between the old and new place of either end can change its look.
  InvalidatePointMove(Anchor(), anchor);
  InvalidatePointMove(Caret(), caret);
  anchorCol = anchor.col;
  anchorLine = anchor.line;
  caretCol = caret.col;
  caretLine = caret.line;
}

std::vector<PaintRun> TextViewModel::PaintRuns(const ViewRect& damaged) const {
  std::vector<PaintRun> runs;
  int32_t yUnit = scroller.yUnit;
  int32_t first = std::max(0, damaged.top / yUnit + scroller.yPos);
  // Rounded up so that a partly damaged bottom row is included; with no lines, last is -1 and the
  // loop does not run.
  int32_t last = std::min((damaged.top + damaged.height + yUnit - 1) / yUnit + scroller.yPos, Count() - 1);
  for (int32_t row = first; row <= last; ++row) {
    std::string_view line(DisplayLine(row));
    if (line.empty()) continue;
    RowParts parts = PartsOfRow(row);
    int32_t x = scroller.xUnit / 2 - scroller.xPos * scroller.xUnit;
    int32_t y = (row - scroller.yPos) * yUnit;
    std::size_t pos = 0;
    auto addRun = [&](int32_t length, bool selected) {
      if (length <= 0) return;
      std::string_view piece = line.substr(pos, std::size_t(length));
      runs.push_back({x, y, piece, selected});
      x += surface_.TextWidth(piece);
      pos += std::size_t(length);
    };
    // The order matters, as x and pos run on from one piece to the next.
    addRun(parts.before, false);
    addRun(parts.selected, true);
    addRun(parts.after, false);
  }
  return runs;
}

std::string TextViewModel::CopyText() const {
  std::string text;
  auto [start, end] = NormalisedSelection();
  int32_t last = std::min<int32_t>(end.line, Count() - 1);
  for (int32_t row = std::max<int32_t>(start.line, 0); row <= last; ++row) {
    const Text& line = DisplayLine(row);
    int32_t from = row == start.line ? start.col : 0;
    int32_t to = row == end.line ? end.col : int32_t(line.size());
    from = std::clamp<int32_t>(from, 0, int32_t(line.size()));
    to = std::clamp<int32_t>(to, from, int32_t(line.size()));
    // The limit is tested before the row is added, so the result can exceed it by part of one row.
    if (!line.empty() && text.size() < kCopyTextLimit) {
      text.append(line, std::size_t(from), std::size_t(to - from));
    }
    if (text.size() < kCopyTextLimit) text += "\r\n";
  }
  return text;
}
