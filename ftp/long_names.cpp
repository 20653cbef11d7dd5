#include "ftp/long_names.h"

#include <climits>

#include "ftp/local_names.h"

namespace {

constexpr std::size_t kNameMax = NAME_MAX;  // bytes in one path component

// Cut to at most `limit` bytes, never inside a UTF-8 sequence.
Text CutAtCharacter(const Text& part, std::size_t limit) {
  if (part.size() <= limit) return part;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(part[end]) & 0xC0) == 0x80) --end;
  return part.substr(0, end);
}

}  // namespace

Text LongLocalName(const Text& name) {
  if (name.empty() || HoldsControl(name)) return "";
  Text result, part;
  for (char c : name) {
    if (c == '/') {
      result += CutAtCharacter(part, kNameMax) + "/";
      part.clear();
    } else {
      part += c;
    }
  }
  return result + CutAtCharacter(part, kNameMax);
}

Text LongListedName(const Text& name) {
  Text last = ListedLocalName(name);
  if (last.empty() || HoldsControl(last)) return "";
  // "\" parts names too (ListedLocalName): what is left holds neither separator.
  return CutAtCharacter(last, kNameMax);
}
