#pragma once
// Terminal mode output: brings a real terminal up to date with the screen
// model, using the terminal's own cursor sequences.
//
// The model's visible rows occupy a region of the terminal starting at row
// `origin`; rows are taken into the region only when something is shown on
// them, so the program's output follows what was in the terminal before.
// When the model scrolls, the region moves down the terminal, and the terminal
// itself is scrolled (a line feed on its bottom row) only when the region
// reaches the bottom, so what scrolls away stays in the terminal's history.
// A terminal with fewer rows or columns than the screen shows the part of it
// around the cursor (ScreenWindow). After a resize the terminal is cleared and
// the screen drawn from its top. Each render draws only the cells that differ
// from what the terminal shows.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/screen.h"
#include "platform/console/screen_window.h"

namespace console {

class TerminalRenderer : public Screen::Listener {
 public:
  explicit TerminalRenderer(Screen& screen);

  // The terminal's size at the start.
  void SetTerminalSize(int rows, int columns);
  // The terminal took another size (or the program continued after a stop):
  // what it shows is drawn anew, from its top on a cleared terminal when the size changed.
  void Resize(int rows, int columns);
  // The terminal row (1-based) of the first row the model will take.
  void SetOrigin(int row) { origin_ = row; }
  void SetCursorVisible(bool visible) { cursorVisible_ = visible; }
  // The terminal's output processing makes "\n" a carriage return and line
  // feed: line ends are written as "\n" alone, since a "\r\n" would reach the
  // terminal as "\r\r\n", a control byte more on every line.
  void SetLineFeedReturns(bool returns) { lineEnd_ = returns ? "\n" : "\r\n"; }

  void LeavingRow(int row) override { window_.Follow(row); }
  void BeforeScroll() override;
  void Scrolled(int rows) override { pendingScroll_ += rows; }
  void Beep() override { bell_ = true; }

  bool Dirty() const;
  // Adds to the output the bytes that make the terminal show the model.
  void Render();
  // Program end: everything shown, the cursor at the start of the line after
  // the output and visible.
  void Finish();
  // Called before the model starts afresh (a new buffer): what it showed
  // stays, and the new rows start on the line after it.
  void Restart();
  // Text output leaves the terminal to a stream: everything shown, the
  // terminal cursor at column 1 of the cursor's row, the rows below cleared.
  void Release();
  // The bytes for the terminal produced since the last Take.
  std::string Take();
  size_t OutputSize() const { return out_.size(); }

 private:
  struct ShownRow {
    std::vector<Char> cells;  // the terminal's columns, unless blank
    bool known = false;       // false: the terminal's row content is unknown
    bool blank = false;       // known to be blank (cleared or scrolled in)
    // Drawn from these model cells as they were at this change (Screen::RowChanged).
    const Char* from = nullptr;
    uint64_t stamp = 0;
  };
  // The terminal's cursor is unknown, and the next render draws it all.
  void Forget();
  // Takes into the region the rows in use.
  void TakeRows();
  // Moves the region to where the terminal must show it, scrolling the terminal as needed.
  void PlaceRegion();
  // After a resize: the terminal cleared, the region from its top.
  void ClearTerminal();
  // A line feed with the terminal cursor on the bottom row: the terminal scrolls.
  void FeedLine();
  // The region placed and its rows drawn; the cursor left where the drawing ended.
  void DrawRows();
  // The row of the model that the terminal row shows brought up to date.
  void DrawRow(int termRow);
  // The terminal row shows this row of the model as it is now.
  bool Shows(int termRow, int row) const;
  // The cells drawn from the terminal cursor on; characters the terminal would
  // show in other than one column are replaced.
  void AppendCells(const Char* cells, int from, int to);
  void MoveTerminalCursor(int termRow, int termColumn);
  int LastUsedRow();
  // Model columns on a terminal row.
  int Width() const { return std::min(screen_.Columns() - left_, termColumns_); }
  ShownRow& Shown(int termRow) { return shown_[(ring_ + termRow - 1) % termRows_]; }
  const ShownRow& Shown(int termRow) const { return shown_[(ring_ + termRow - 1) % termRows_]; }

  Screen& screen_;
  ScreenWindow window_;
  int termRows_ = kVisibleRows, termColumns_ = 80;
  int origin_ = 1;      // terminal row of model row 1; 0 or less when a short terminal shows a lower part
  int taken_ = 0;       // model rows 1..taken_ are in the region
  int shownTop_ = 1;    // the window's top row at the last render
  int deepestTop_ = 1;  // the lowest it has been since the start or a resize
  int left_ = 0;        // model columns left of the terminal's first column
  std::vector<ShownRow> shown_;  // the terminal's rows as it shows them, its top row at ring_
  int ring_ = 0;
  int pendingScroll_ = 0;
  bool clear_ = false;
  bool bell_ = false;
  bool cursorVisible_ = true, cursorShown_ = true;
  int curRow_ = 0, curColumn_ = 0;  // the terminal cursor, 0 when unknown
  uint64_t renderedChanges_ = ~uint64_t(0);
  const char* lineEnd_ = "\r\n";  // a carriage return and line feed as the terminal takes it
  std::string out_;
};

}  // namespace console
