/*
 * Sizes the window to at least one row and column, starting at row 1 and shifting down only as far
 * as the cursor needs.
 */
#include "platform/console/screen_window.h"

#include <algorithm>

namespace console {

void ScreenWindow::SetSize(int rows, int columns, int cursorRow) {
  rows_ = std::max(rows, 1);
  columns_ = std::max(columns, 1);
  top_ = 1;
  Follow(cursorRow);
}

}  // namespace console
