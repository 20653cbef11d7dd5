/*
 * Gathers each row the cursor leaves in out_, as text, until Take hands it over.
 */
#include "platform/console/stream_writer.h"

namespace console {

void StreamWriter::LeavingRow(int row) {
  out_ += screen_.RowText(row);
  out_ += lineEnd_;
}

void StreamWriter::Finish() {
  screen_.Settle();
  int row = screen_.CursorY();
  if (!screen_.RowBlank(row)) LeavingRow(row);
}

std::string StreamWriter::Take() {
  std::string text;
  // Swapping with an empty string also clears out_, so the next Take starts afresh.
  text.swap(out_);
  return text;
}

}  // namespace console
