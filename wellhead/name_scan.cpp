#include "wellhead/name_scan.h"

#include <algorithm>

#include "wellhead/pinned_range.h"

namespace {

// The scan looks at the clock after each stretch of names; stretches start short, so that
// a pattern with many hits ends early, and grow to this many names
constexpr std::size_t kFirstStretch = 1 << 10;
constexpr std::size_t kLongestStretch = 1 << 15;
// and to about this many bytes, which bounds the quick pass's lists (4 bytes a place).
constexpr std::size_t kStretchBytes = 1 << 20;
// A quick pass is judged by how many names it leaves only on stretches this long (or half
// the bytes).
constexpr std::size_t kJudgedStretch = 1 << 13;
// Stretches RE2 reads alone after one the pass left mostly standing.
constexpr std::size_t kPlainStretches = 3;
// A substring search looks at the clock after this many bytes.
constexpr std::size_t kLiteralStretch = 1 << 20;

}  // namespace

std::size_t NameLines::NameAt(std::size_t pos) const {
  const uint32_t* it = std::upper_bound(starts, starts + count + 1, uint32_t(pos));
  return std::size_t(it - starts) - 1;
}

std::size_t NameLines::FirstAtLeast(std::string_view key) const {
  std::size_t lo = 0, hi = count;
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (Name(mid) < key) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

NameScan::NameScan(const NameLines& lines, Kind kind, std::string_view target,
                   const ScanSettings& settings)
    : lines_(lines), kind_(kind), target_(target), last_(lines.count) {
  if (kind == Kind::Substring) {
    literal_ = std::make_unique<LiteralSearch>(
        target, lines.byteCounts,
        settings.prefilter && (settings.pass == QuickPass::Chosen || settings.pass == QuickPass::Probes));
    return;
  }
  RE2::Options options = PatternOptions();  // ^ and $ match at each name's ends
  options.set_max_mem(settings.regexMemory);
  if (kind == Kind::SubstringNoCase) {
    options.set_literal(true);
    options.set_case_sensitive(false);
  }
  re_ = std::make_unique<RE2>(re2::StringPiece(target.data(), target.size()), options);
  if (!re_->ok()) {
    error_ = re_->error_code() == RE2::ErrorPatternTooLarge ? "pattern too large"
                                                            : "bad regular expression: " + re_->error();
    return;
  }
  if (!settings.prefilter) return;
  NameRequirement requirement = kind == Kind::Regex ? PatternRequirement(target)
                                                    : NoCaseRequirement(target);
  std::string low, high;
  if (PinnedRange(requirement, low, high)) {
    first_ = lines.FirstAtLeast(low);
    if (!high.empty()) last_ = std::max(first_, lines.FirstAtLeast(high));
  }
  uint64_t counts[256];
  std::copy(lines.byteCounts, lines.byteCounts + 256, counts);
  filtering_ = settings.pass != QuickPass::None && scanner_.Build(requirement, counts);
  bool probing = filtering_ && RunProbe::Wide() && scanner_.strongest.size() <= 4 &&
                 (settings.pass == QuickPass::Chosen || settings.pass == QuickPass::Probes);
  // Byte by byte, the pass is slower than RE2 skipping to a match's one first byte (as it
  // does for a literal), faster where a match may start with any of several.
  if (settings.pass == QuickPass::Chosen && !probing && LeadsWithLiteral(requirement)) filtering_ = false;
  // Where the strongest clause's runs may start, found 32 bytes at a time; those names alone
  // then go through the scanner.
  if (probing) {
    for (const ByteRun& run : scanner_.strongest) probes_.emplace_back(run, counts);
  }
}

NameScan::End NameScan::Literal(std::size_t a, std::size_t b,
                                const std::function<bool()>& overtime,
                                const std::function<bool(std::size_t)>& take) const {
  std::size_t pos = lines_.starts[a], stop = lines_.starts[b];
  while (pos < stop) {
    if (overtime()) return End::Cut;
    // A stretch at a time, each ending at a line end: no name is cut in two.
    std::size_t end = stop;
    if (end - pos > kLiteralStretch) end = lines_.starts[lines_.NameAt(pos + kLiteralStretch) + 1];
    while (pos < end) {
      std::size_t hit = literal_->Find(lines_.text, pos, end);
      if (hit == std::string_view::npos) break;
      std::size_t i = lines_.NameAt(hit);
      if (!take(i)) return End::Enough;
      pos = lines_.starts[i + 1];
    }
    pos = end;
  }
  return End::Done;
}

bool NameScan::Plain(std::size_t a, std::size_t b, const std::function<bool(std::size_t)>& take) const {
  re2::StringPiece text(lines_.text.data(), lines_.text.size());
  std::size_t pos = lines_.starts[a], stop = lines_.starts[b];
  while (pos < stop) {
    re2::StringPiece match;
    if (!re_->Match(text, pos, stop, RE2::UNANCHORED, &match, 1)) break;
    // An empty match may sit at `stop` itself (`^$` after the buffer's last line end): no
    // name of [a, b) holds it.
    std::size_t at = std::size_t(match.data() - lines_.text.data());
    if (at >= stop) break;
    std::size_t i = lines_.NameAt(at);
    std::string_view name = lines_.Name(i);
    // A match that ran past the name's line end (a class like [^a] can) is checked again on
    // the name alone.
    if (RE2::PartialMatch(re2::StringPiece(name.data(), name.size()), *re_) && !take(i)) return false;
    pos = lines_.starts[i + 1];
  }
  return true;
}

NameScan::End NameScan::Names(std::size_t a, std::size_t b,
                              const std::function<bool()>& overtime,
                              const std::function<bool(std::size_t)>& take) const {
  a = std::max(a, first_);
  b = std::min(b, last_);
  if (a >= b) return End::Done;
  if (kind_ == Kind::Substring) return Literal(a, b, overtime, take);
  const uint32_t* starts = lines_.starts;
  std::vector<uint32_t> found, candidates, passed;
  std::size_t stretch = kFirstStretch, plainStretches = 0;
  for (; a < b; stretch = std::min(2 * stretch, kLongestStretch)) {
    if (overtime()) return End::Cut;
    std::size_t e = std::min(b, a + stretch);
    if (starts[e] - starts[a] > kStretchBytes) e = std::max(a + 1, lines_.NameAt(starts[a] + kStretchBytes));
    if (!filtering_ || plainStretches > 0) {
      if (plainStretches > 0) --plainStretches;
      if (!Plain(a, e, take)) return End::Enough;
      a = e;
      continue;
    }
    bool judged = e - a >= kJudgedStretch || starts[e] - starts[a] >= kStretchBytes / 2;
    passed.clear();
    if (!probes_.empty()) {
      candidates.clear();
      for (const RunProbe& probe : probes_) {
        found.clear();
        // From the line end before name a (a run may start there) to the one before name e.
        probe.Starts(lines_.text, starts[a] - 1, starts[e] - 1, found);
        std::size_t name = a;
        for (uint32_t pos : found) {
          std::size_t at = lines_.text[pos] == '\n' ? pos + 1 : pos;
          while (starts[name + 1] <= at) ++name;
          if (candidates.empty() || candidates.back() != name) candidates.push_back(uint32_t(name));
        }
      }
      if (probes_.size() > 1) {
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
      }
      // The probe stays even where it leaves many names (the names are sorted, so a stretch
      // tells little of the next): it costs less than the scanner over them all.
      for (uint32_t i : candidates) scanner_.Passing(lines_.text, starts, i, i + 1, passed);
    } else {
      scanner_.Passing(lines_.text, starts, a, e, passed);
    }
    std::size_t passedBytes = 0;
    for (std::size_t k = 0; k < passed.size();) {
      std::size_t runFirst = passed[k], runEnd = runFirst + 1;
      for (++k; k < passed.size() && passed[k] == runEnd; ++k) ++runEnd;
      passedBytes += starts[runEnd] - starts[runFirst];
      if (!Plain(runFirst, runEnd, take)) return End::Enough;
    }
    // A pass that leaves most names costs more than it saves, here; further on (the names
    // are sorted) it may save again.
    if (judged && passedBytes * 2 > starts[e] - starts[a]) plainStretches = kPlainStretches;
    a = e;
  }
  return End::Done;
}
