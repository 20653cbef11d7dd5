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
// Each render draws only the cells that differ from what the terminal shows.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/screen.h"

namespace console {

class TerminalRenderer : public Screen::Listener {
 public:
  explicit TerminalRenderer(Screen& screen);

  // The terminal's size; what it shows must be drawn again.
  void SetTerminalSize(int rows, int columns);
  // The terminal row (1-based) of the first row the model will take.
  void SetOrigin(int row) { origin_ = row; }
  void SetCursorVisible(bool visible) { cursorVisible_ = visible; }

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
    std::vector<Char> cells;
    bool known = false;  // false: the terminal's row content is unknown
  };
  void ApplyScroll();
  void TakeRows(int lastRow);
  void DrawRow(int row);
  // The cells drawn from the terminal cursor on; characters the terminal would
  // show in other than one column are replaced.
  void AppendCells(const Char* cells, int from, int to);
  void MoveTerminalCursor(int termRow, int termColumn);
  int LastUsedRow();

  Screen& screen_;
  int termRows_ = kVisibleRows, termColumns_ = 80;
  int origin_ = 1;
  std::vector<ShownRow> shown_;  // the region's rows as the terminal shows them
  int taken_ = 0;                // model rows 1..taken_ are in the region
  int pendingScroll_ = 0;
  bool bell_ = false;
  bool cursorVisible_ = true, cursorShown_ = true;
  int curRow_ = 0, curColumn_ = 0;  // the terminal cursor, 0 when unknown
  uint64_t renderedChanges_ = ~uint64_t(0);
  std::string out_;
};

}  // namespace console
