#include "wellhead/name_index.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <unordered_map>

#include "wellhead/scan_pool.h"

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

NameLines NameIndex::Lines() const {
  return {names_, nameStart_.data(), nameCount(), byteCounts_};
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
  const NameLines lines = Lines();

  if (type == MatchType::Exact) {
    std::size_t i = lines.FirstAtLeast(target);
    if (i < nameCount() && Name(i) == target) TakeName(i, toSkip, max, hits);
    return outcome;
  }

  auto deadline = std::chrono::steady_clock::now() + limits.work;
  NameScan::Kind kind = type == MatchType::Substring         ? NameScan::Kind::Substring
                        : type == MatchType::SubstringNoCase ? NameScan::Kind::SubstringNoCase
                                                             : NameScan::Kind::Regex;
  NameScan scan(lines, kind, target, ScanSettings{limits.regexMemory, limits.prefilter, limits.vectors});
  if (!scan.ok()) {
    outcome.ok = false;
    outcome.error = scan.error();
    return outcome;
  }
  // The names that match, in order, up to those that hold the entries wanted.
  const uint64_t need = uint64_t(offset) + max;
  auto entriesOf = [&](std::size_t i) { return uint64_t(entryStart_[i + 1] - entryStart_[i]); };
  std::vector<uint32_t> found;
  uint64_t held = 0;
  std::size_t a = scan.first(), last = scan.last();
  std::size_t alone = last;
  if (limits.pool && limits.pool->helpers() > 0 && nameStart_[last] - nameStart_[a] > 2 * limits.aloneBytes)
    alone = std::min(last, lines.NameAt(nameStart_[a] + limits.aloneBytes) + 1);
  NameScan::End end = scan.Names(a, alone, deadline, [&](std::size_t i) {
    found.push_back(uint32_t(i));
    held += entriesOf(i);
    return held < need;
  });
  if (end == NameScan::End::Cut) outcome.cut = true;
  if (end == NameScan::End::Done && alone < last) {
    // The rest in parts, each found on its own and then taken in order: the same names as
    // one thread's scan, up to the first part that ends the scan (enough entries, or the
    // work limit).
    struct Part {
      std::size_t a, b;
      std::vector<uint32_t> found;
      uint64_t entries = 0;
      NameScan::End end = NameScan::End::Done;
      bool ended = false;
    };
    std::vector<Part> parts;
    for (std::size_t p = alone; p < last;) {
      std::size_t q = last;
      if (nameStart_[last] - nameStart_[p] > limits.partBytes * 3 / 2)
        q = std::min(last, lines.NameAt(nameStart_[p] + limits.partBytes) + 1);
      parts.push_back({p, q, {}, 0, NameScan::End::Done, false});
      p = q;
    }
    std::mutex mutex;
    std::size_t settled = 0;         // parts [0, settled) have ended and go on to the next
    uint64_t settledEntries = held;  // the entries of those and of the names found alone
    std::atomic<std::size_t> needed{parts.size()};  // parts from this one on are not
    limits.pool->Run(parts.size(), [&](std::size_t k) {
      Part& part = parts[k];
      if (k < needed.load(std::memory_order_relaxed)) {
        part.end = scan.Names(part.a, part.b, deadline, [&](std::size_t i) {
          part.found.push_back(uint32_t(i));
          part.entries += entriesOf(i);
          return part.entries < need && k < needed.load(std::memory_order_relaxed);
        });
      }
      std::lock_guard<std::mutex> lock(mutex);
      part.ended = true;
      while (settled < needed && parts[settled].ended) {
        settledEntries += parts[settled].entries;
        ++settled;
        if (parts[settled - 1].end != NameScan::End::Done || settledEntries >= need) needed = settled;
      }
    });
    for (std::size_t k = 0; k < needed; ++k) {
      found.insert(found.end(), parts[k].found.begin(), parts[k].found.end());
      if (parts[k].end == NameScan::End::Cut) outcome.cut = true;
    }
  }
  for (uint32_t i : found) {
    if (!TakeName(i, toSkip, max, hits)) break;
  }
  return outcome;
}
