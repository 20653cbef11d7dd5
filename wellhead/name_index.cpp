#include "wellhead/name_index.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <unordered_map>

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

}  // namespace

void NameIndexBuilder::Source(int64_t id, std::string_view host) {
  hostOf_[id] = uint32_t(hosts_.size());
  hosts_.emplace_back(host);
}

void NameIndexBuilder::Directory(int64_t id, int64_t source, std::string_view path) {
  auto host = hostOf_.find(source);
  if (host == hostOf_.end()) return;
  directoryOf_[id] = uint32_t(directories_.size());
  directories_.push_back({std::string(path), host->second});
}

void NameIndexBuilder::Entry(int64_t directory, std::string_view name, int64_t size, uint32_t mode,
                             int64_t modified) {
  auto found = directoryOf_.find(directory);
  if (found == directoryOf_.end() || !IsIndexableName(name)) return;
  if (arena_.size() + name.size() + 1 > std::numeric_limits<uint32_t>::max() / 2) {
    tooLarge_ = true;
    return;
  }
  raw_.push_back({uint32_t(arena_.size()), uint32_t(name.size()),
                  IndexedEntry{found->second, mode, size, modified}});
  // Each name ends in a line feed (a name holds none), so that its place alone finds it.
  arena_.append(name);
  arena_ += '\n';
}

bool NameIndexBuilder::Build(NameIndex& index, std::string& error) {
  if (tooLarge_) {
    error = "the index holds more names than the server can keep";
    return false;
  }
  auto nameOf = [&](const RawEntry& r) {
    return std::string_view(arena_).substr(r.nameOffset, r.nameLength);
  };
  std::vector<uint32_t> order(raw_.size());
  {
    // A radix sort by eight bytes at a time: the keys are sorted as numbers (bytes 0-7 of
    // each name, padded with 0, below every byte a name may hold), then each run of equal
    // keys by its next eight bytes, and so on; a run whose names have all ended holds one
    // name, and is put in the order of host and directory. The names are read once a level,
    // not once a comparison.
    struct Key {
      uint64_t bytes;
      uint32_t entry;
    };
    auto chunk = [&](uint32_t entry, std::size_t depth) {
      std::string_view name = nameOf(raw_[entry]);
      uint64_t bytes = 0;
      for (std::size_t k = depth; k < depth + 8; ++k)
        bytes = bytes << 8 | (k < name.size() ? uint8_t(name[k]) : 0);
      return bytes;
    };
    auto byBytes = [](const Key& a, const Key& b) { return a.bytes < b.bytes; };
    std::vector<Key> keys(raw_.size());
    for (uint32_t i = 0; i < raw_.size(); ++i) keys[i] = {chunk(i, 0), i};
    std::sort(keys.begin(), keys.end(), byBytes);
    struct Run {
      std::size_t begin, end, depth;
    };
    std::vector<Run> runs;
    auto runsOf = [&](std::size_t begin, std::size_t end, std::size_t depth) {
      for (std::size_t b = begin; b < end;) {
        std::size_t e = b + 1;
        while (e < end && keys[e].bytes == keys[b].bytes) ++e;
        if (e - b > 1) runs.push_back({b, e, depth});
        b = e;
      }
    };
    runsOf(0, keys.size(), 0);
    while (!runs.empty()) {
      Run run = runs.back();
      runs.pop_back();
      auto first = keys.begin() + std::ptrdiff_t(run.begin), last = keys.begin() + std::ptrdiff_t(run.end);
      if (first->bytes == 0 && run.depth > 0) {
        // One name: by host, then directory.
        std::sort(first, last, [&](const Key& a, const Key& b) {
          const auto& da = directories_[raw_[a.entry].entry.directory];
          const auto& db = directories_[raw_[b.entry].entry.directory];
          // Two sources may have one host: its name decides, not which source it is.
          if (da.host != db.host && hosts_[da.host] != hosts_[db.host])
            return hosts_[da.host] < hosts_[db.host];
          return da.path < db.path;
        });
        continue;
      }
      std::size_t depth = run.depth + 8;
      for (auto k = first; k != last; ++k) k->bytes = chunk(k->entry, depth);
      std::sort(first, last, byBytes);
      runsOf(run.begin, run.end, depth);
    }
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].entry;
  }
  NameIndex built;
  // The entries first, so that the rows can go before the name buffer is made: each row's
  // place in order gives way to its name's place in the arena.
  built.entries_.reserve(raw_.size());
  for (uint32_t& i : order) {
    built.entries_.push_back(raw_[i].entry);
    i = raw_[i].nameOffset;
  }
  std::vector<RawEntry>().swap(raw_);
  built.names_.reserve(arena_.size() + 1);
  built.names_ += '\n';  // so that every name has a line end before it
  std::string_view previous;
  bool first = true;
  for (std::size_t k = 0; k < order.size(); ++k) {
    std::size_t at = order[k];
    std::string_view name(arena_.data() + at, arena_.find('\n', at) - at);
    if (first || name != previous) {
      built.nameStart_.push_back(uint32_t(built.names_.size()));
      built.entryStart_.push_back(uint32_t(k));
      built.names_.append(name);
      built.names_ += '\n';
      previous = name;
      first = false;
    }
  }
  built.nameStart_.push_back(uint32_t(built.names_.size()));
  built.entryStart_.push_back(uint32_t(built.entries_.size()));
  std::vector<uint32_t>().swap(order);
  std::string().swap(arena_);
  built.names_.shrink_to_fit();
  built.nameStart_.shrink_to_fit();
  built.entryStart_.shrink_to_fit();
  for (unsigned char c : built.names_) ++built.byteCounts_[c];
  built.directories_.reserve(directories_.size());
  for (auto& d : directories_) built.directories_.push_back({std::move(d.path), d.host});
  built.hosts_ = std::move(hosts_);
  index = std::move(built);
  return true;
}

bool NameIndex::Load(IndexStore& store, std::string& error) {
  NameIndexBuilder builder;
  if (!store.ReadAll(builder, error)) return false;
  return builder.Build(*this, error);
}

std::string_view NameIndex::Name(std::size_t i) const {
  return std::string_view(names_).substr(nameStart_[i], nameStart_[i + 1] - nameStart_[i] - 1);
}

std::size_t NameIndex::NameAt(std::size_t pos) const {
  auto it = std::upper_bound(nameStart_.begin(), nameStart_.end(), uint32_t(pos));
  return std::size_t(it - nameStart_.begin()) - 1;
}

bool NameIndex::TakeName(std::size_t i, uint32_t& toSkip, uint32_t max,
                         std::vector<MatchHit>& hits) const {
  for (uint32_t e = entryStart_[i]; e < entryStart_[i + 1]; ++e) {
    if (hits.size() >= max) return false;
    if (toSkip > 0) {
      --toSkip;
      continue;
    }
    const IndexedEntry& entry = entries_[e];
    const Directory& directory = directories_[entry.directory];
    hits.push_back({hosts_[directory.host], directory.path, Name(i), &entry});
  }
  return hits.size() < max;
}


MatchOutcome NameIndex::Find(MatchType type, std::string_view target, uint32_t offset,
                             uint32_t max, const MatchLimits& limits,
                             std::vector<MatchHit>& hits) const {
  MatchOutcome outcome;
  hits.clear();
  if (max == 0 || nameCount() == 0) return outcome;
  // Names hold no line feed, and a target with one would match across two names.
  if (type != MatchType::Regex && target.find('\n') != std::string_view::npos) return outcome;
  uint32_t toSkip = offset;
  auto firstAtLeast = [&](std::string_view key) {
    std::size_t lo = 0, hi = nameCount();
    while (lo < hi) {
      std::size_t mid = lo + (hi - lo) / 2;
      if (Name(mid) < key) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };

  if (type == MatchType::Exact) {
    std::size_t i = firstAtLeast(target);
    if (i < nameCount() && Name(i) == target) TakeName(i, toSkip, max, hits);
    return outcome;
  }

  auto started = std::chrono::steady_clock::now();
  auto overtime = [&] { return std::chrono::steady_clock::now() - started > limits.work; };
  const std::size_t end = names_.size();

  if (type == MatchType::Substring) {
    std::size_t pos = nameStart_[0];
    for (std::size_t candidates = 1; pos < end; ++candidates) {
      if (candidates % 1024 == 0 && overtime()) {
        outcome.cut = true;
        return outcome;
      }
      const void* hit = memmem(names_.data() + pos, end - pos, target.data(), target.size());
      if (!hit) return outcome;
      std::size_t i = NameAt(std::size_t(static_cast<const char*>(hit) - names_.data()));
      if (!TakeName(i, toSkip, max, hits)) return outcome;
      pos = nameStart_[i + 1];
    }
    return outcome;
  }

  RE2::Options options = PatternOptions();  // ^ and $ match at each name's ends
  options.set_max_mem(limits.regexMemory);
  if (type == MatchType::SubstringNoCase) {
    options.set_literal(true);
    options.set_case_sensitive(false);
  }
  RE2 re(re2::StringPiece(target.data(), target.size()), options);
  if (!re.ok()) {
    outcome.ok = false;
    outcome.error = re.error_code() == RE2::ErrorPatternTooLarge
                        ? "pattern too large"
                        : "bad regular expression: " + re.error();
    return outcome;
  }

  // RE2 over the names [a, b); false once `max` hits are held.
  auto scan = [&](std::size_t a, std::size_t b) {
    std::size_t pos = nameStart_[a], stop = nameStart_[b];
    while (pos < stop) {
      re2::StringPiece match;
      if (!re.Match(names_, pos, stop, RE2::UNANCHORED, &match, 1)) break;
      // An empty match may sit at `stop` itself (`^$` after the buffer's last line end):
      // no name of [a, b) holds it.
      std::size_t at = std::size_t(match.data() - names_.data());
      if (at >= stop) break;
      std::size_t i = NameAt(at);
      std::string_view name = Name(i);
      // A match that ran past the name's line end (a class like [^a] can) is checked again
      // on the name alone.
      if (RE2::PartialMatch(re2::StringPiece(name.data(), name.size()), re) &&
          !TakeName(i, toSkip, max, hits))
        return false;
      pos = nameStart_[i + 1];
    }
    return true;
  };

  std::size_t first = 0, last = nameCount();
  RunScanner scanner;
  bool filtering = false;
  if (limits.prefilter) {
    NameRequirement requirement = type == MatchType::Regex ? PatternRequirement(target)
                                                           : NoCaseRequirement(target);
    std::string low, high;
    if (PinnedRange(requirement, low, high)) {
      first = firstAtLeast(low);
      if (!high.empty()) last = std::max(first, firstAtLeast(high));
    }
    filtering = scanner.Build(requirement, byteCounts_);
  }
  // Where the strongest clause's runs may start, found 32 bytes at a time; those names alone
  // then go through the scanner.
  std::vector<RunProbe> probes;
  if (filtering && limits.vectors && RunProbe::Wide() && scanner.strongest.size() <= 4) {
    for (const ByteRun& run : scanner.strongest) probes.emplace_back(run, byteCounts_);
  }
  std::vector<uint32_t> starts, candidates, passed;
  std::size_t stretch = kFirstStretch, plainStretches = 0;
  for (std::size_t a = first; a < last; stretch = std::min(2 * stretch, kLongestStretch)) {
    if (overtime()) {
      outcome.cut = true;
      return outcome;
    }
    std::size_t b = std::min(last, a + stretch);
    if (nameStart_[b] - nameStart_[a] > kStretchBytes) b = std::max(a + 1, NameAt(nameStart_[a] + kStretchBytes));
    if (!filtering || plainStretches > 0) {
      if (plainStretches > 0) --plainStretches;
      if (!scan(a, b)) return outcome;
      a = b;
      continue;
    }
    bool judged = b - a >= kJudgedStretch || nameStart_[b] - nameStart_[a] >= kStretchBytes / 2;
    passed.clear();
    if (!probes.empty()) {
      candidates.clear();
      for (const RunProbe& probe : probes) {
        starts.clear();
        // From the line end before name a (a run may start there) to the one before name b.
        probe.Starts(names_, nameStart_[a] - 1, nameStart_[b] - 1, starts);
        std::size_t name = a;
        for (uint32_t pos : starts) {
          std::size_t at = names_[pos] == '\n' ? pos + 1 : pos;
          while (nameStart_[name + 1] <= at) ++name;
          if (candidates.empty() || candidates.back() != name) candidates.push_back(uint32_t(name));
        }
      }
      if (probes.size() > 1) {
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
      }
      // The probe stays even where it leaves many names (the names are sorted, so a stretch
      // tells little of the next): it costs less than the scanner over them all.
      for (uint32_t i : candidates) scanner.Passing(names_, nameStart_, i, i + 1, passed);
    } else {
      scanner.Passing(names_, nameStart_, a, b, passed);
    }
    std::size_t passedBytes = 0;
    for (std::size_t k = 0; k < passed.size();) {
      std::size_t runFirst = passed[k], runEnd = runFirst + 1;
      for (++k; k < passed.size() && passed[k] == runEnd; ++k) ++runEnd;
      passedBytes += nameStart_[runEnd] - nameStart_[runFirst];
      if (!scan(runFirst, runEnd)) return outcome;
    }
    // A pass that leaves most names costs more than it saves, here; further on (the names
    // are sorted) it may save again.
    if (judged && passedBytes * 2 > nameStart_[b] - nameStart_[a]) plainStretches = kPlainStretches;
    a = b;
  }
  return outcome;
}
