/*
 * Writes text to the console with each tab replaced by spaces up to the next 8-column stop.
 */
#include "ftp/ftp_session.h"
#include "platform/console/console.h"

void PrintExpanded(const Text& text) {
  console::Console& con = console::Crt();
  std::size_t start = 0;
  for (std::size_t tab = text.find('\t'); tab != Text::npos; tab = text.find('\t', start)) {
    con.Write(std::string_view(text).substr(start, tab - start));
    // Column 1 gives 8 spaces, column 8 gives 1.
    int spaces = 8 - (con.WhereX() - 1) % 8;
    con.Write(std::string(std::size_t(spaces), ' '));
    start = tab + 1;
  }
  con.Write(std::string_view(text).substr(start));
}
