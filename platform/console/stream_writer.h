#pragma once
// Stream mode output: the screen written out row by row. A row is written
// (trailing blanks removed, then "\n") when the cursor leaves it by a line
// end, a wrap or a move to another row; changes within the cursor's row only
// change the row not yet written. Finish writes the unfinished row.
#include <string>

#include "platform/console/screen.h"

namespace console {

class StreamWriter : public Screen::Listener {
 public:
  explicit StreamWriter(Screen& screen) : screen_(screen) {}

  // A raw terminal that does not turn "\n" into "\r\n" gets "\r\n" (ferrix's
  // text output redirected in a terminal).
  void SetLineEnd(const char* end) { lineEnd_ = end; }

  void LeavingRow(int row) override;
  // Program end: the cursor's row, if it is not empty.
  void Finish();
  // The text written since the last Take.
  std::string Take();
  bool HasOutput() const { return !out_.empty(); }
  size_t Size() const { return out_.size(); }

 private:
  Screen& screen_;
  std::string out_;
  const char* lineEnd_ = "\n";
};

}  // namespace console
