// MLSD listings from a server: every line through the facts parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/check.h"
#include "wellhead/mlsd_facts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  while (pos <= input.size()) {
    std::size_t end = input.find('\n', pos);
    if (end == std::string_view::npos) end = input.size();
    std::string_view line = input.substr(pos, end - pos);
    if (auto entry = ParseMlsdLine(line)) {
      // The name is a part of the line, never empty; sizes are never negative.
      FuzzCheck(!entry->name.empty() && entry->size >= 0);
      FuzzCheck(entry->name.data() >= line.data() &&
                entry->name.data() + entry->name.size() <= line.data() + line.size());
    }
    pos = end + 1;
  }
  return 0;
}
