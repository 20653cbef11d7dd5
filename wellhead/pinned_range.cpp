#include "wellhead/pinned_range.h"

namespace {

// The smallest string above every string that starts with `prefix` (empty: none).
std::string PrefixSuccessor(std::string prefix) {
  while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF) prefix.pop_back();
  if (!prefix.empty()) prefix.back() = char(static_cast<unsigned char>(prefix.back()) + 1);
  return prefix;
}

}  // namespace

bool PinnedRange(const NameRequirement& requirement, std::string& low, std::string& high) {
  ByteSet lineEnd;
  lineEnd.set('\n');
  for (const auto& clause : requirement.clauses) {
    if (clause.size() != 1 || clause[0].empty() || clause[0][0] != lineEnd) continue;
    const ByteRun& run = clause[0];
    std::string prefix;
    std::size_t k = 1;
    while (k < run.size() && run[k].count() == 1 && !run[k].test('\n')) {
      for (unsigned c = 0; c < 256; ++c) {
        if (run[k].test(c)) prefix += char(c);
      }
      ++k;
    }
    if (k == run.size() || run[k] == lineEnd) {
      // The name is the prefix, or starts with it.
      low = prefix;
      high = k < run.size() ? prefix + '\0' : PrefixSuccessor(prefix);
    } else {
      unsigned lo = 256, hi = 0;
      for (unsigned c = 0; c < 256; ++c) {
        if (run[k].test(c) && c != '\n') lo = std::min(lo, c), hi = std::max(hi, c);
      }
      // A set holding the line end lets the name end after the prefix.
      low = run[k].test('\n') || lo == 256 ? prefix : prefix + char(lo);
      high = hi == 0xFF || lo == 256 ? PrefixSuccessor(prefix) : prefix + char(hi + 1);
    }
    return !(low.empty() && high.empty());
  }
  return false;
}
