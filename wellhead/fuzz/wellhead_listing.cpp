// ls-lR listings: every line of the input through the listing parser, with a reference time
// taken from the first bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tests/fuzz/check.h"
#include "wellhead/file_entry.h"
#include "wellhead/ls_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int64_t reference = 0;
  if (size >= sizeof reference) {
    std::memcpy(&reference, data, sizeof reference);
    reference %= int64_t(1) << 40;  // dates within a few thousand years
    data += sizeof reference;
    size -= sizeof reference;
  }
  LsListingParser parser(reference);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  while (pos < input.size()) {
    std::size_t end = input.find('\n', pos);
    if (end == std::string_view::npos) end = input.size();
    if (auto entry = parser.ParseLine(input.substr(pos, end - pos))) {
      FuzzCheck(IsIndexableName(entry->name) && entry->size >= 0);
    }
    pos = end + 1;
  }
  return 0;
}
