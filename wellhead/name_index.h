#pragma once
// The index as the server holds it in memory: every distinct file name once, in sorted order,
// one line each in a single buffer, with the entries of each name beside it. Exact names are
// found by binary search; substrings and regular expressions by a scan of the names
// (name_scan.h), shared out to a pool of threads (scan_pool.h) where one is given.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "protocol/match_type.h"
#include "wellhead/index_store.h"
#include "wellhead/name_scan.h"

class ScanPool;

struct IndexedEntry {
  uint32_t directory = 0;  // into the index's directories
  uint32_t mode = 0;
  int64_t size = 0;
  int64_t modified = 0;
};

struct MatchHit {
  std::string_view host;
  std::string_view directory;
  std::string_view name;
  const IndexedEntry* entry = nullptr;
};

struct MatchLimits {
  int64_t regexMemory = 8 << 20;  // bytes RE2 may use for one pattern
  std::chrono::milliseconds work{1000};  // scanning stops after this long, on all its threads together
  bool prefilter = true;  // off: RE2 over every name (the reference the quick pass must equal)
  QuickPass pass = QuickPass::Chosen;
  ScanPool* pool = nullptr;  // threads a long scan is shared out to; none: this thread alone
  // With a pool: a scan of fewer bytes of names stays on this thread (it ends in a few
  // milliseconds; shared out, it would wait on the slowest helper to be scheduled); a longer
  // one reads these many bytes alone first (a pattern with many hits ends there), then the
  // rest in parts of about these many.
  std::size_t shareBytes = 32 << 20;
  std::size_t aloneBytes = 1 << 20;
  std::size_t partBytes = 2 << 20;
};

struct MatchOutcome {
  bool ok = true;
  std::string error;  // why the target was refused
  bool cut = false;   // the work limit ended the scan before the buffer's end
};

class NameIndex {
 public:
  // Reads the whole index in one read transaction; on failure the index is left as it was.
  bool Load(IndexStore& store, std::string& error);

  // The entries whose name matches, skipping the first `offset`, at most `max`.
  MatchOutcome Find(MatchType type, std::string_view target, uint32_t offset, uint32_t max,
                    const MatchLimits& limits, std::vector<MatchHit>& hits) const;

  std::size_t nameCount() const { return nameStart_.empty() ? 0 : nameStart_.size() - 1; }
  std::size_t entryCount() const { return entries_.size(); }

 private:
  struct Directory {
    std::string_view path;
    uint32_t host;
  };
  friend class NameIndexBuilder;
  friend class IndexSnapshot;

  std::string_view Name(std::size_t i) const;
  NameLines Lines() const;
  // Adds the entries of name `i` past the offset; false once `max` are held.
  bool TakeName(std::size_t i, uint32_t& toSkip, uint32_t max, std::vector<MatchHit>& hits) const;

  // The arrays below are views into `storage_`: the arrays a build made, or a snapshot file
  // mapped into memory (index_snapshot.h).
  std::string_view names_;           // "\n", then each name followed by "\n", sorted, distinct
  uint64_t byteCounts_[256] = {};    // how often each byte occurs in names_
  std::vector<uint32_t> nameStart_;  // where name i begins; one more at the end
  std::span<const uint32_t> entryStart_;  // entries of name i: [entryStart_[i], entryStart_[i + 1])
  std::span<const IndexedEntry> entries_;
  std::vector<Directory> directories_;
  std::vector<std::string_view> hosts_;
  std::shared_ptr<const void> storage_;
};

// Gathers the rows of one read of the store (or rows handed to it directly), then sorts
// them into a NameIndex. Reading from the store it asks for two passes, so that it never
// holds the rows and the index at once: the first gathers the names and their directories and
// sorts them, the second puts each entry straight into its place.
class NameIndexBuilder : public IndexReader {
 public:
  void Source(int64_t id, std::string_view host) override;
  void Directory(int64_t id, int64_t source, std::string_view path) override;
  void Entry(int64_t directory, std::string_view name, int64_t size, uint32_t mode,
             int64_t modified) override;
  bool Again() override;
  void Expect(uint64_t entries, uint64_t nameBytes) override;

  // Before the first row: the rows will be handed out again when Again() asks.
  void TwoPasses() { twoPasses_ = true; }

  bool Build(NameIndex& index, std::string& error);

 private:
  struct DirectoryRow {
    std::string path;
    uint32_t host;
  };
  struct Built;
  // Sorts the names gathered and makes the names buffer; each row's place is then rank_[row].
  void Arrange();

  std::unordered_map<int64_t, uint32_t> hostOf_;
  std::unordered_map<int64_t, uint32_t> directoryOf_;
  std::vector<std::string> hosts_;
  std::vector<DirectoryRow> directories_;
  // Of each row kept, in the order read: its name's place in the arena (each name there is
  // followed by a line feed), its directory, and (in one pass) the entry itself.
  std::string arena_;
  std::vector<uint32_t> nameOffset_;
  std::vector<uint32_t> rowDirectory_;
  std::vector<IndexedEntry> held_;
  std::vector<uint32_t> rank_;
  std::shared_ptr<Built> built_;
  std::vector<uint32_t> nameStart_;
  bool twoPasses_ = false;
  int pass_ = 1;
  bool arranged_ = false;
  std::size_t placed_ = 0;   // rows of the second pass
  bool mismatch_ = false;    // the second pass handed out other rows than the first
  int64_t lastDirectory_ = -1;
  int64_t lastDirectoryIndex_ = -1;
  bool tooLarge_ = false;
};
