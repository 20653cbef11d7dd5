#pragma once
// The index file: an SQLite database of sources (a host's tree or listing), their
// directories and their entries, packed many to a row (entry_block.h). Re-indexing a source
// replaces its entries in one transaction, so a reader sees either the old entries or the new
// ones.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "wellhead/file_entry.h"

struct sqlite3;
struct sqlite3_stmt;

enum class SourceKind { Tree, Listing, Ftp };

struct SourceStats {
  int64_t id = 0;
  std::string host;
  SourceKind kind = SourceKind::Tree;
  std::string origin;  // the directory or listing file, as an absolute path
  int64_t indexedAt = 0;
  uint64_t entries = 0;
  uint64_t skipped = 0;
  // The last attempt to index or harvest it (0 when none was recorded), how it ended ("ok",
  // or why it failed or stopped early) and how long it took.
  int64_t attemptedAt = 0;
  std::string result;
  int64_t durationMs = 0;
};

// What a full read of the index hands out, in this order: every source, every directory,
// then every entry (by directory id).
struct IndexReader {
  virtual ~IndexReader() = default;
  virtual void Source(int64_t id, std::string_view host) = 0;
  virtual void Directory(int64_t id, int64_t source, std::string_view path) = 0;
  virtual void Entry(int64_t directory, std::string_view name, int64_t size, uint32_t mode,
                     int64_t modified) = 0;
  // Before the entries, where the index knows: about how many there are, and at most how
  // many bytes their names take.
  virtual void Expect(uint64_t entries, uint64_t nameBytes) { (void)entries, (void)nameBytes; }
  // Asked after each full read: true has it all handed out again, in the same order and
  // from the same state.
  virtual bool Again() { return false; }
};

class IndexStore {
 public:
  // cacheKiB: a writer's page cache, room for a large source's pages until its one commit.
  explicit IndexStore(int64_t cacheKiB = 128 * 1024) : cacheKiB_(cacheKiB) {}
  IndexStore(const IndexStore&) = delete;
  IndexStore& operator=(const IndexStore&) = delete;
  ~IndexStore();

  // Opens the index; `writable` creates it (and its tables) when missing. A file that is not
  // one of our indexes is refused.
  bool Open(const std::string& path, bool writable, std::string& error);

  // Replacing one source: Begin, Add each entry, then Commit or Abort. Until Commit no
  // reader sees any change; Abort (or an error) leaves the old entries in place.
  bool BeginReplace(const std::string& host, SourceKind kind, const std::string& origin,
                    std::string& error);
  bool Add(const FileEntry& entry);
  bool CommitReplace(uint64_t skipped, int64_t indexedAt, std::string& error);
  void AbortReplace();
  // Entries added by the replacement under way or committed last.
  uint64_t added() const { return added_; }
  // Why the last Add that failed did ("the disk is full", or SQLite's message).
  const std::string& failure() const { return failure_; }

  bool ListSources(std::vector<SourceStats>& sources, std::string& error);

  // Notes the outcome of an attempt on a source, creating its row (with no entries) when it
  // has none yet; outside any replacement, so a failed harvest is recorded while its old
  // entries stay.
  bool RecordAttempt(const std::string& host, SourceKind kind, const std::string& origin,
                     int64_t attemptedAt, const std::string& result, int64_t durationMs,
                     std::string& error);

  // Removes a source with its directories and entries, in one transaction.
  bool DropSource(int64_t id, std::string& error);

  // Reads the whole index in one read transaction: one consistent state (read as often as
  // the reader asks).
  bool ReadAll(IndexReader& reader, std::string& error);

 private:
  bool Exec(const char* sql, std::string& error);
  bool AddMissingColumns(std::string& error);
  // Whether the index holds one row per entry (rows_).
  bool FindRows(std::string& error);
  // Turns an index of one row per entry into packed blocks, in one transaction.
  bool PackRows(std::string& error);
  bool FlushBlock();
  bool Prepare(const char* sql, sqlite3_stmt*& statement, std::string& error);
  std::string LastError() const;

  int64_t cacheKiB_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insertDirectory_ = nullptr;
  sqlite3_stmt* insertBlock_ = nullptr;
  bool rows_ = false;  // the index holds one row per entry (an older index, opened to be read)
  // State of the replacement under way.
  bool replacing_ = false;
  bool failed_ = false;
  std::string failure_;
  int64_t sourceId_ = 0;
  uint64_t added_ = 0;
  std::unordered_map<std::string, int64_t> directoryIds_;
  std::string lastDirectory_;
  int64_t lastDirectoryId_ = -1;
  std::string block_;  // entries packed, not yet inserted
  uint64_t blockEntries_ = 0;
};
