#include "ftp/quoted_names.h"

namespace {

// The name at `at` (after blanks), quoted or up to the next blank; false for an open quote.
bool TakeName(const Text& line, std::size_t& at, Text& name) {
  name.clear();
  while (at < line.size() && line[at] == ' ') ++at;
  if (at < line.size() && line[at] == '"') {
    std::size_t end = line.find('"', at + 1);
    if (end == Text::npos) return false;
    name = line.substr(at + 1, end - at - 1);
    at = end + 1;
    return true;
  }
  while (at < line.size() && line[at] != ' ') name += line[at++];
  return true;
}

}  // namespace

bool SplitQuotedNames(const Text& line, Text& first, Text& second) {
  std::size_t at = 0;
  return TakeName(line, at, first) && !first.empty() && TakeName(line, at, second);
}
