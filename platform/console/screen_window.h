#pragma once
// The part of the screen that a terminal smaller than the screen shows. Its
// rows follow the cursor as a console window smaller than its buffer does: they
// move only when the cursor goes to a row outside them. Its columns keep
// column 1 in view unless the cursor is to the right of them. On a terminal as
// large as the screen the part is the whole screen.
namespace console {

class ScreenWindow {
 public:
  // A terminal of this size; rows shown from the top, then following the cursor's row.
  void SetSize(int rows, int columns, int cursorRow);
  // The cursor is on this row (1-based, of the visible screen).
  void Follow(int row) {
    if (row < top_) top_ = row;
    else if (row >= top_ + rows_) top_ = row - rows_ + 1;
  }
  // The screen row shown on the terminal's first row of the window.
  int Top() const { return top_; }
  // How many screen columns lie left of the window, with the cursor in this column.
  int Left(int cursorColumn) const { return cursorColumn > columns_ ? cursorColumn - columns_ : 0; }

 private:
  int rows_ = 25, columns_ = 80;
  int top_ = 1;
};

}  // namespace console
