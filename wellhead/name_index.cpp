#include "wellhead/name_index.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "wellhead/scan_pool.h"

void NameIndexBuilder::Source(int64_t id, std::string_view host) {
  if (pass_ == 2) return;
  hostOf_[id] = uint32_t(hosts_.size());
  hosts_.emplace_back(host);
}

void NameIndexBuilder::Directory(int64_t id, int64_t source, std::string_view path) {
  if (pass_ == 2) return;
  auto host = hostOf_.find(source);
  if (host == hostOf_.end()) return;
  directoryOf_[id] = uint32_t(directories_.size());
  directories_.push_back({std::string(path), host->second});
  lastDirectory_ = -1;
  lastDirectoryIndex_ = -1;
}

namespace {

// Runs work(0) ... work(tasks - 1) on up to `threads` threads, each taking the next task.
void ParallelTasks(std::size_t tasks, unsigned threads, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    for (std::size_t t; (t = next.fetch_add(1)) < tasks;) work(t);
  };
  std::vector<std::thread> helpers;
  for (unsigned k = 1; k < std::min<std::size_t>(threads, tasks); ++k) {
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // no more threads to be had (a task limit): those there are do it all
    }
  }
  run();
  for (auto& h : helpers) h.join();
}

unsigned SortThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

struct SortKey {
  uint64_t bytes;
  uint32_t row;
};

}  // namespace

// What a build owns, and the index's views point into.
struct NameIndexBuilder::Built {
  std::string names;
  std::vector<uint32_t> entryStart;
  std::vector<IndexedEntry> entries;
  std::vector<std::string> paths;
  std::vector<std::string> hosts;
};

void NameIndexBuilder::Entry(int64_t directory, std::string_view name, int64_t size, uint32_t mode,
                             int64_t modified) {
  // The entries of one directory mostly come together.
  if (directory != lastDirectory_) {
    auto found = directoryOf_.find(directory);
    lastDirectory_ = directory;
    lastDirectoryIndex_ = found == directoryOf_.end() ? -1 : int64_t(found->second);
  }
  if (lastDirectoryIndex_ < 0 || !IsIndexableName(name)) return;
  IndexedEntry entry{uint32_t(lastDirectoryIndex_), mode, size, modified};
  if (pass_ == 2) {
    if (placed_ < rank_.size()) built_->entries[rank_[placed_]] = entry;
    else mismatch_ = true;
    ++placed_;
    return;
  }
  if (tooLarge_) return;
  if (arena_.size() + name.size() + 1 > std::numeric_limits<uint32_t>::max() / 2 ||
      nameOffset_.size() >= std::numeric_limits<uint32_t>::max() / 2) {
    tooLarge_ = true;
    return;
  }
  nameOffset_.push_back(uint32_t(arena_.size()));
  rowDirectory_.push_back(entry.directory);
  if (!twoPasses_) held_.push_back(entry);
  arena_.append(name);
  arena_ += '\n';
}

void NameIndexBuilder::Expect(uint64_t entries, uint64_t nameBytes) {
  // Room made once, so that no buffer is copied to a larger one (the two at once) as it grows;
  // the pages of room never used are never touched.
  if (pass_ == 2 || entries > std::numeric_limits<uint32_t>::max() / 2 ||
      nameBytes > std::numeric_limits<uint32_t>::max() / 2)
    return;
  nameOffset_.reserve(entries);
  rowDirectory_.reserve(entries);
  if (!twoPasses_) held_.reserve(entries);
  arena_.reserve(nameBytes);
}

bool NameIndexBuilder::Again() {
  if (!twoPasses_ || pass_ == 2 || tooLarge_) return false;
  Arrange();
  pass_ = 2;
  built_->entries.resize(rank_.size());
  return true;
}

void NameIndexBuilder::Arrange() {
  arranged_ = true;
  built_ = std::make_shared<Built>();
  const std::size_t n = nameOffset_.size();
  const unsigned threads = n < (1 << 16) ? 1 : SortThreads();
  // A radix sort by eight bytes at a time: the keys are sorted as numbers (bytes 0-7 of each
  // name, padded with 0, below every byte a name may hold), then each run of equal keys by
  // its next eight bytes, and so on; a run whose names have all ended (its key ends in a
  // pad) holds one name, and is put in the order of host and directory. The names are read
  // once a level, not once a comparison. The rows are first dealt into buckets of key ranges
  // (bounds drawn from a sample), each sorted on a thread of its own: equal keys share one.
  const char* arena = arena_.data();
  auto chunk = [&](uint32_t row, std::size_t depth) {
    // Only names at least `depth` long are asked for: the line feed ends the name.
    const char* p = arena + nameOffset_[row] + depth;
    uint64_t bytes = 0;
    int k = 0;
    for (; k < 8 && *p != '\n'; ++k, ++p) bytes = bytes << 8 | uint8_t(*p);
    return k == 0 ? 0 : k == 8 ? bytes : bytes << (8 * (8 - k));
  };
  auto byBytes = [](const SortKey& a, const SortKey& b) { return a.bytes < b.bytes; };
  auto sortRange = [&](SortKey* first, SortKey* last) {
    struct Run {
      SortKey *begin, *end;
      std::size_t depth;
    };
    std::vector<Run> runs;
    auto runsOf = [&](SortKey* begin, SortKey* end, std::size_t depth) {
      for (SortKey* b = begin; b < end;) {
        SortKey* e = b + 1;
        while (e < end && e->bytes == b->bytes) ++e;
        if (e - b > 1) runs.push_back({b, e, depth});
        b = e;
      }
    };
    std::sort(first, last, byBytes);
    runsOf(first, last, 0);
    while (!runs.empty()) {
      Run run = runs.back();
      runs.pop_back();
      if ((run.begin->bytes & 0xff) == 0) {
        // One name: by host, then directory.
        std::sort(run.begin, run.end, [&](const SortKey& a, const SortKey& b) {
          const auto& da = directories_[rowDirectory_[a.row]];
          const auto& db = directories_[rowDirectory_[b.row]];
          // Two sources may have one host: its name decides, not which source it is.
          if (da.host != db.host && hosts_[da.host] != hosts_[db.host])
            return hosts_[da.host] < hosts_[db.host];
          return da.path < db.path;
        });
        continue;
      }
      std::size_t depth = run.depth + 8;
      for (SortKey* k = run.begin; k != run.end; ++k) k->bytes = chunk(k->row, depth);
      std::sort(run.begin, run.end, byBytes);
      runsOf(run.begin, run.end, depth);
    }
  };
  const std::size_t slices = threads;
  auto slice = [&](std::size_t t) { return std::pair{n * t / slices, n * (t + 1) / slices}; };

  // The rows in name order.
  std::vector<uint32_t> order(n);
  {
    std::vector<uint64_t> bounds;
    if (threads > 1) {
      for (std::size_t k = 0; k < 64 * threads; ++k)
        bounds.push_back(chunk(uint32_t(n * k / (64 * threads)), 0));
      std::sort(bounds.begin(), bounds.end());
      bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    }
    const std::size_t buckets = bounds.size() + 1;
    std::vector<uint16_t> bucket(n);
    std::vector<std::vector<std::size_t>> counts(slices, std::vector<std::size_t>(buckets));
    ParallelTasks(slices, threads, [&](std::size_t t) {
      auto [b, e] = slice(t);
      for (std::size_t i = b; i < e; ++i) {
        uint64_t bytes = chunk(uint32_t(i), 0);
        bucket[i] = uint16_t(std::upper_bound(bounds.begin(), bounds.end(), bytes) - bounds.begin());
        ++counts[t][bucket[i]];
      }
    });
    // Where each slice's rows of each bucket go.
    std::vector<std::size_t> bucketStart(buckets + 1);
    std::size_t at = 0;
    for (std::size_t k = 0; k < buckets; ++k) {
      bucketStart[k] = at;
      for (std::size_t t = 0; t < slices; ++t) {
        std::size_t c = counts[t][k];
        counts[t][k] = at;
        at += c;
      }
    }
    bucketStart[buckets] = n;
    ParallelTasks(slices, threads, [&](std::size_t t) {
      auto [b, e] = slice(t);
      for (std::size_t i = b; i < e; ++i) order[counts[t][bucket[i]]++] = uint32_t(i);
    });
    std::vector<uint16_t>().swap(bucket);
    // The largest buckets first, so that no thread is left with one at the end.
    std::vector<std::size_t> bySize(buckets);
    std::iota(bySize.begin(), bySize.end(), 0);
    std::sort(bySize.begin(), bySize.end(), [&](std::size_t a, std::size_t b) {
      return bucketStart[a + 1] - bucketStart[a] > bucketStart[b + 1] - bucketStart[b];
    });
    ParallelTasks(buckets, threads, [&](std::size_t k) {
      std::size_t b = bySize[k];
      std::vector<SortKey> keys;
      keys.reserve(bucketStart[b + 1] - bucketStart[b]);
      for (std::size_t j = bucketStart[b]; j < bucketStart[b + 1]; ++j)
        keys.push_back({chunk(order[j], 0), order[j]});
      sortRange(keys.data(), keys.data() + keys.size());
      for (std::size_t j = 0; j < keys.size(); ++j) order[bucketStart[b] + j] = keys[j].row;
    });
  }
  std::vector<uint32_t>().swap(rowDirectory_);
  // The sort threads' memory goes back now: their allocator would keep it (and the whole of it
  // would stay in the server's memory beside the index).
  if (threads > 1) malloc_trim(0);

  // The names buffer, made at its size: which rows start a name, and how many bytes.
  auto nameOf = [&](uint32_t row) {
    const char* p = arena + nameOffset_[row];
    return std::string_view(p, std::size_t(static_cast<const char*>(std::memchr(p, '\n', arena_.size())) - p));
  };
  std::vector<bool> starts(n);
  std::size_t bytes = 1, names = 0;
  for (std::size_t k = 0; k < n; ++k) {
    std::string_view name = nameOf(order[k]);
    if (k == 0 || name != nameOf(order[k - 1])) {
      starts[k] = true;
      bytes += name.size() + 1;
      ++names;
    }
  }
  built_->names.reserve(bytes);
  nameStart_.reserve(names + 1);
  built_->entryStart.reserve(names + 1);
  built_->names += '\n';  // so that every name has a line end before it
  for (std::size_t k = 0; k < n; ++k) {
    if (!starts[k]) continue;
    nameStart_.push_back(uint32_t(built_->names.size()));
    built_->entryStart.push_back(uint32_t(k));
    built_->names.append(nameOf(order[k]));
    built_->names += '\n';
  }
  nameStart_.push_back(uint32_t(built_->names.size()));
  built_->entryStart.push_back(uint32_t(n));
  std::vector<bool>().swap(starts);
  std::vector<uint32_t>().swap(nameOffset_);
  std::string().swap(arena_);

  if (!twoPasses_) {
    built_->entries.resize(n);
    for (std::size_t k = 0; k < n; ++k) built_->entries[k] = held_[order[k]];
    std::vector<IndexedEntry>().swap(held_);
    return;
  }
  rank_.resize(n);
  for (std::size_t k = 0; k < n; ++k) rank_[order[k]] = uint32_t(k);
}

bool NameIndexBuilder::Build(NameIndex& index, std::string& error) {
  if (tooLarge_) {
    error = "the index holds more names than the server can keep";
    return false;
  }
  if (!arranged_) Arrange();
  if (pass_ == 2 && (mismatch_ || placed_ != rank_.size())) {
    error = "the index changed between two passes of one read";
    return false;
  }
  std::vector<uint32_t>().swap(rank_);
  NameIndex result;
  for (unsigned char c : built_->names) ++result.byteCounts_[c];
  built_->paths.reserve(directories_.size());
  result.directories_.reserve(directories_.size());
  for (auto& d : directories_) {
    built_->paths.push_back(std::move(d.path));
    result.directories_.push_back({{}, d.host});
  }
  for (std::size_t k = 0; k < built_->paths.size(); ++k) result.directories_[k].path = built_->paths[k];
  built_->hosts = std::move(hosts_);
  for (const std::string& h : built_->hosts) result.hosts_.push_back(h);
  result.nameStart_ = std::move(nameStart_);
  result.names_ = built_->names;
  result.entryStart_ = built_->entryStart;
  result.entries_ = built_->entries;
  result.storage_ = std::move(built_);
  index = std::move(result);
  return true;
}

bool NameIndex::Load(IndexStore& store, std::string& error) {
  bool built;
  {
    NameIndexBuilder builder;
    builder.TwoPasses();
    built = store.ReadAll(builder, error) && builder.Build(*this, error);
  }
  // What the build let go of stays with the allocator otherwise, in pieces too small for it
  // to hand back itself.
  malloc_trim(0);
  return built;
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


namespace {

constexpr uint64_t kSharedMostEntries = 8192;

}  // namespace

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

  using Clock = std::chrono::steady_clock;
  const Clock::time_point started = Clock::now();
  auto overtime = [&] { return Clock::now() - started > limits.work; };
  NameScan::Kind kind = type == MatchType::Substring         ? NameScan::Kind::Substring
                        : type == MatchType::SubstringNoCase ? NameScan::Kind::SubstringNoCase
                                                             : NameScan::Kind::Regex;
  NameScan scan(lines, kind, target, ScanSettings{limits.regexMemory, limits.prefilter, limits.pass});
  if (!scan.ok()) {
    outcome.ok = false;
    outcome.error = scan.error();
    return outcome;
  }
  // The entries wanted, counting those skipped.
  const uint64_t need = uint64_t(offset) + max;
  auto entriesOf = [&](std::size_t i) { return uint64_t(entryStart_[i + 1] - entryStart_[i]); };
  std::size_t a = scan.first(), last = scan.last();
  std::size_t alone = last;
  const std::size_t bytes = nameStart_[last] - nameStart_[a];
  // A part keeps the names it found until the parts before it have ended: at most those of
  // kSharedMostEntries entries each, so a far offset is scanned on one thread alone.
  if (limits.pool && limits.pool->helpers() > 0 && need <= kSharedMostEntries &&
      bytes > limits.shareBytes && bytes > 2 * limits.aloneBytes)
    alone = std::min(last, lines.NameAt(nameStart_[a] + limits.aloneBytes) + 1);
  NameScan::End end = scan.Names(a, alone, overtime,
                                 [&](std::size_t i) { return TakeName(i, toSkip, max, hits); });
  if (end == NameScan::End::Cut) outcome.cut = true;
  if (end == NameScan::End::Done && alone < last) {
    // The rest in parts, each found on its own and then taken in order: the same names as
    // one thread's scan, up to the first part that ends the scan (enough entries, or the
    // work limit).
    const uint64_t wanted = need - (offset - toSkip) - hits.size();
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
    uint64_t settledEntries = 0;     // the entries of those
    std::atomic<std::size_t> needed{parts.size()};  // parts from this one on are not
    // The work limit counts the time of every thread the scan runs on, so that a query costs
    // no more than it did on one: each part adds its time as it goes.
    std::atomic<int64_t> spent{(Clock::now() - started).count()};
    const int64_t budget = std::chrono::duration_cast<Clock::duration>(limits.work).count();
    limits.pool->Run(parts.size(), [&](std::size_t k) {
      Part& part = parts[k];
      if (k < needed.load(std::memory_order_relaxed)) {
        Clock::time_point counted = Clock::now();
        auto partOvertime = [&] {
          Clock::time_point now = Clock::now();
          int64_t total = spent.fetch_add((now - counted).count(), std::memory_order_relaxed) +
                          (now - counted).count();
          counted = now;
          return total > budget;
        };
        part.end = scan.Names(part.a, part.b, partOvertime, [&](std::size_t i) {
          part.found.push_back(uint32_t(i));
          part.entries += entriesOf(i);
          return part.entries < wanted && k < needed.load(std::memory_order_relaxed);
        });
        spent.fetch_add((Clock::now() - counted).count(), std::memory_order_relaxed);
      }
      std::lock_guard<std::mutex> lock(mutex);
      part.ended = true;
      while (settled < needed && parts[settled].ended) {
        settledEntries += parts[settled].entries;
        ++settled;
        if (parts[settled - 1].end != NameScan::End::Done || settledEntries >= wanted) needed = settled;
      }
    });
    bool full = false;
    for (std::size_t k = 0; k < needed && !full; ++k) {
      for (uint32_t i : parts[k].found) {
        if (!TakeName(i, toSkip, max, hits)) {
          full = true;
          break;
        }
      }
      if (!full && parts[k].end == NameScan::End::Cut) outcome.cut = true;
    }
  }
  return outcome;
}
