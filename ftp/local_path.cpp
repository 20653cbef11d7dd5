/*
 * Rewrites a path component by component, keeping eight characters of each and leaving the drive
 * out of that count.
 */
#include "ftp/local_commands.h"

#include <algorithm>

namespace {

constexpr std::size_t kComponentLength = 8;

}  // namespace

Text LocalPath(const Text& text) {
  Text rest = text;
  for (char& c : rest)
    if (c == '/') c = '\\';
  Text result;
  std::size_t colon = rest.find(':');
  if (colon != Text::npos) {
    result = rest.substr(0, colon + 1);
    rest.erase(0, colon + 1);
  }
  for (std::size_t sep = rest.find('\\'); sep != Text::npos; sep = rest.find('\\')) {
    // For "verylongname\x", sep is 12, so "verylong\" is added.
    result += rest.substr(0, std::min(sep, kComponentLength)) + "\\";
    rest.erase(0, sep + 1);
  }
  return CutText(result + rest.substr(0, kComponentLength));
}
