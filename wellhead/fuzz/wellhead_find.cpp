// NameIndex::Find against a plain scan: every name through RE2 (or compared as the match
// type says) one at a time. The first byte picks the match type, the quick pass,
// the offset and the most hits; the first line after it is the target, each further line a
// name, put in one of three hosts and directories by its length. The same search shared out to
// a pool of threads, in parts cut by the input's length, must answer the same.
#include <re2/re2.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tests/fuzz/check.h"
#include "wellhead/file_entry.h"
#include "wellhead/pattern_requirement.h"
#include "wellhead/name_index.h"
#include "wellhead/scan_pool.h"

namespace {

struct Row {
  std::string host, directory, name;
  bool operator<(const Row& o) const {
    return std::tie(name, host, directory) < std::tie(o.name, o.host, o.directory);
  }
};

bool Matches(MatchType type, const RE2& re, std::string_view target, std::string_view name) {
  switch (type) {
    case MatchType::Exact:
      return name == target;
    case MatchType::Substring:
      return name.find(target) != std::string_view::npos;
    default:
      return RE2::PartialMatch(re2::StringPiece(name.data(), name.size()), re);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t control = data[0];
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t line = input.find('\n');
  if (line == std::string_view::npos || line > 1024) return 0;
  static const MatchType kTypes[] = {MatchType::Regex, MatchType::Regex, MatchType::Substring,
                                     MatchType::SubstringNoCase, MatchType::Exact};
  MatchType type = kTypes[(control & 7) % 5];
  MatchLimits limits;
  limits.regexMemory = 1 << 20;
  // The quick pass as chosen, none at all (RE2 over every name), the shift-and pass over
  // every name (as without AVX2), or RE2 alone over the pinned range.
  static const QuickPass kPasses[] = {QuickPass::Chosen, QuickPass::Chosen, QuickPass::ShiftAnd,
                                      QuickPass::None};
  limits.prefilter = (control >> 3 & 3) != 1;
  limits.pass = kPasses[control >> 3 & 3];
  limits.work = std::chrono::milliseconds(5000);
  uint32_t offset = (control >> 5) & 1 ? 3 : 0;
  uint32_t max = (control >> 6) == 0 ? 1000 : (control >> 6);
  std::string_view target = input.substr(0, line);

  static const char* kHosts[] = {"a.org", "b.org", "c.org"};
  static const char* kDirectories[] = {"/pub", "", "/pub/x"};
  NameIndexBuilder builder;
  for (int h = 0; h < 3; ++h) builder.Source(h + 1, kHosts[h]);
  for (int d = 0; d < 3; ++d) builder.Directory(d + 1, d + 1, kDirectories[d]);
  std::vector<Row> rows;
  for (std::size_t pos = line + 1; pos < input.size();) {
    std::size_t end = std::min(input.find('\n', pos), input.size());
    std::string_view name = input.substr(pos, end - pos);
    pos = end + 1;
    std::size_t where = name.size() % 3;
    builder.Entry(int64_t(where + 1), name, 0, 0, 0);
    if (IsIndexableName(name)) rows.push_back({kHosts[where], kDirectories[where], std::string(name)});
  }
  NameIndex index;
  std::string error;
  FuzzCheck(builder.Build(index, error));
  std::sort(rows.begin(), rows.end());

  RE2::Options options = PatternOptions();
  options.set_max_mem(limits.regexMemory);
  if (type == MatchType::SubstringNoCase) {
    options.set_literal(true);
    options.set_case_sensitive(false);
  }
  RE2 re(re2::StringPiece(target.data(), target.size()), options);

  std::vector<MatchHit> hits;
  MatchOutcome outcome = index.Find(type, target, offset, max, limits, hits);
  if (outcome.cut) return 0;
  // An empty index answers every target with nothing, without reading it.
  if (rows.empty()) {
    FuzzCheck(outcome.ok && hits.empty());
    return 0;
  }
  bool compiled = type == MatchType::Exact || type == MatchType::Substring || re.ok();
  FuzzCheck(outcome.ok == compiled);
  if (!outcome.ok) return 0;

  std::vector<Row> expected;
  bool lineFeed = type != MatchType::Regex && target.find('\n') != std::string_view::npos;
  uint32_t toSkip = offset;
  for (const Row& row : rows) {
    if (lineFeed || expected.size() >= max) break;
    if (!Matches(type, re, target, row.name)) continue;
    if (toSkip > 0) {
      --toSkip;
      continue;
    }
    expected.push_back(row);
  }
  FuzzCheck(hits.size() == expected.size());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    FuzzCheck(hits[i].name == expected[i].name && hits[i].host == expected[i].host &&
              hits[i].directory == expected[i].directory);
  }
  // The same scan shared out to a pool in small parts gives the same hits.
  static ScanPool pool(2);
  limits.pool = &pool;
  limits.shareBytes = 0;
  limits.aloneBytes = size % 7;
  limits.partBytes = size % 61;
  std::vector<MatchHit> shared;
  MatchOutcome sharedOutcome = index.Find(type, target, offset, max, limits, shared);
  if (sharedOutcome.cut) return 0;
  FuzzCheck(sharedOutcome.ok && shared.size() == hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    FuzzCheck(shared[i].name == hits[i].name && shared[i].entry == hits[i].entry);
  }
  return 0;
}
