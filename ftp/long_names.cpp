#include "ftp/long_names.h"

#include <climits>

#include "ftp/local_names.h"

namespace {

constexpr std::size_t kNameMax = NAME_MAX;  // bytes in one path component

bool HasControl(const Text& name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
  return false;
}

// Cut to at most `limit` bytes, never inside a UTF-8 sequence.
Text CutAtCharacter(const Text& part, std::size_t limit) {
  if (part.size() <= limit) return part;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(part[end]) & 0xC0) == 0x80) --end;
  return part.substr(0, end);
}

}  // namespace

Text LongLocalName(const Text& name) {
  if (name.empty() || HasControl(name)) return "";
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
  if (last.empty() || HasControl(last)) return "";
  // "\" parts names too (ListedLocalName): what is left holds neither separator.
  return CutAtCharacter(last, kNameMax);
}
