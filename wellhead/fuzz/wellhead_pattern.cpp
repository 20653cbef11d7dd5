// Patterns and names: the requirement read from a pattern (pattern_requirement.h) holds for every
// name RE2 matches, and the pinned range, the scanner and the probes all let such a name
// through. The first line is the pattern, the others are names.
#include <re2/re2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/check.h"
#include "wellhead/file_entry.h"
#include "wellhead/pattern_requirement.h"
#include "wellhead/pinned_range.h"
#include "wellhead/run_scanner.h"

namespace {

// Runs each filter over all names at once, then tests the results name by name. Filters may let
// through names that do not match; only losing a name RE2 matches is a failure.
void Check(const NameRequirement& requirement, const RE2& re, const std::vector<std::string_view>& names) {
  // Every name ends up between two line feeds: "ab" and "c" give "\nab\nc\n" with starts 1, 4 and
  // 6. The last start is an end mark, so starts[i + 1] - 1 is the closing line feed of name i, the
  // last one included.
  std::string text = "\n";
  std::vector<uint32_t> starts;
  uint64_t counts[256] = {};
  for (std::string_view name : names) {
    starts.push_back(uint32_t(text.size()));
    text.append(name).append(1, '\n');
  }
  starts.push_back(uint32_t(text.size()));
  for (unsigned char c : text) ++counts[c];
  std::string low, high;
  bool pinned = PinnedRange(requirement, low, high);
  RunScanner scanner;
  bool scanning = scanner.Build(requirement, counts);
  std::vector<uint32_t> passed;
  if (scanning) scanner.Passing(text, starts.data(), 0, names.size(), passed);
  std::vector<std::vector<uint32_t>> probed;
  for (const ByteRun& run : scanner.strongest) {
    RunProbe probe(run, counts);
    // Wide results land at even places in probed and narrow ones at odd places, which the stride
    // of 2 below relies on.
    for (bool wide : {true, false}) {
      probed.emplace_back();
      probe.Starts(text, 0, text.size() - 1, probed.back(), wide);
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string_view name = names[i];
    if (!RE2::PartialMatch(re2::StringPiece(name.data(), name.size()), re)) continue;
    FuzzCheck(Satisfies(requirement, name));
    // An empty high means the range has no upper end.
    if (pinned) FuzzCheck(name >= low && (high.empty() || name < high));
    if (scanning) FuzzCheck(std::binary_search(passed.begin(), passed.end(), uint32_t(i)));
    // Some run of the strongest clause starts in "\n" + name + "\n".
    if (!probed.empty()) {
      for (std::size_t w = 0; w < 2; ++w) {
        bool any = false;
        for (std::size_t r = w; r < probed.size(); r += 2) {
          // The first start at or after the line feed before the name counts only if it lies
          // before the closing one. For "c" above that is position 3 or 4; 5 would belong to
          // whatever follows.
          auto at = std::lower_bound(probed[r].begin(), probed[r].end(), starts[i] - 1);
          any = any || (at != probed[r].end() && *at < starts[i + 1] - 1);
        }
        FuzzCheck(any);
      }
    }
  }
}

}  // namespace

// Each input is tried twice, as a regular expression and as literal text without regard to case,
// so a pattern such as "[" that does not compile the first time still tests the second path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t line = input.find('\n');
  if (line == std::string_view::npos || line > 1024) return 0;
  std::string_view pattern = input.substr(0, line);
  std::vector<std::string_view> names;
  for (std::size_t pos = line + 1; pos < input.size();) {
    // With no further line feed, find gives npos and min turns it into the end of the input, so
    // the last name needs no terminator.
    std::size_t end = std::min(input.find('\n', pos), input.size());
    std::string_view name = input.substr(pos, end - pos);
    if (IsIndexableName(name)) names.push_back(name);
    pos = end + 1;
  }
  // unique removes only neighbours that are equal, so the sort has to come first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  RE2::Options options = PatternOptions();
  options.set_max_mem(1 << 20);
  RE2 re(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (re.ok()) Check(PatternRequirement(pattern), re, names);
  options.set_literal(true);
  options.set_case_sensitive(false);
  RE2 literal(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (literal.ok()) Check(NoCaseRequirement(pattern), literal, names);
  return 0;
}
