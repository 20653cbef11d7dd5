/*
 * Keeps the entries of many sources in one SQLite file, packed into blocks that each belong to a
 * single source. Open checks whose file it is and, when writing, brings an older layout up to date
 * before anything else touches it. A replacement runs as BeginReplace, Add for each entry, then
 * CommitReplace or AbortReplace, all inside one transaction, so readers see the old entries until
 * the commit. The sticky `failed_` and `failure_` carry an error from Add to the commit. ReadAll
 * hands everything to a reader from one snapshot and copes with both layouts.
 */
#include "wellhead/index_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>

#include "wellhead/entry_block.h"

namespace {

// "WHI3" in the database header marks the file as a wellhead index with packed entries;
// "WHIX" one of one row per entry (versions 1 and 2), read as it is and converted when opened
// for writing. A program that knows only "WHIX" refuses the newer file instead of writing
// rows no reader of it would see.
constexpr int kApplicationId = 0x57484933;
constexpr int kRowsApplicationId = 0x57484958;
// Stored as user_version on each writable open; Open itself tells layouts apart by the application
// id and by whether the table "entry" exists.
constexpr int kSchemaVersion = 3;
// Entries packed into one row until it holds about this many bytes.
constexpr std::size_t kBlockBytes = 256 * 1024;
// Shared by PackRows and BeginReplace; the parameter order must match the binds in InsertBlock.
const char* kInsertBlock = "INSERT INTO entry_block(source, entries, data) VALUES(?1, ?2, ?3)";

// Safe to run on an existing index, since IF NOT EXISTS leaves present tables alone. The `source`
// columns of directory and entry_block hold source.id without a foreign key, so nothing cascades:
// whoever deletes a source or its entries must clear both tables. UNIQUE(host, origin) is the key
// that BeginReplace and RecordAttempt look up by.
const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS source(
  id INTEGER PRIMARY KEY,
  host TEXT NOT NULL,
  kind TEXT NOT NULL,
  origin TEXT NOT NULL,
  indexed_at INTEGER NOT NULL DEFAULT 0,
  entries INTEGER NOT NULL DEFAULT 0,
  skipped INTEGER NOT NULL DEFAULT 0,
  attempted_at INTEGER NOT NULL DEFAULT 0,
  result TEXT NOT NULL DEFAULT '',
  duration_ms INTEGER NOT NULL DEFAULT 0,
  UNIQUE(host, origin));
CREATE TABLE IF NOT EXISTS directory(
  id INTEGER PRIMARY KEY,
  source INTEGER NOT NULL,
  path TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS directory_source ON directory(source);
CREATE TABLE IF NOT EXISTS entry_block(
  id INTEGER PRIMARY KEY,
  source INTEGER NOT NULL,
  entries INTEGER NOT NULL,
  data BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS entry_block_source ON entry_block(source);
)sql";

// These words are stored in the file, so changing one makes KindFromText read existing rows as
// Tree.
const char* KindText(SourceKind kind) {
  switch (kind) {
    case SourceKind::Tree: return "tree";
    case SourceKind::Listing: return "listing";
    case SourceKind::Ftp: return "ftp";
  }
  return "tree";
}

SourceKind KindFromText(std::string_view text) {
  if (text == "listing") return SourceKind::Listing;
  if (text == "ftp") return SourceKind::Ftp;
  return SourceKind::Tree;
}

// Columns a version 1 index lacks; added in place when it is opened for writing.
const char* kAttemptColumns[][2] = {
    {"attempted_at", "INTEGER NOT NULL DEFAULT 0"},
    {"result", "TEXT NOT NULL DEFAULT ''"},
    {"duration_ms", "INTEGER NOT NULL DEFAULT 0"},
};

// The view points into SQLite's memory and lasts only until the statement is stepped, reset or
// finalized, so callers copy it or use it up before the next row. The text is fetched before its
// byte count because fetching may convert the value. NULL gives an empty view.
std::string_view ColumnText(sqlite3_stmt* s, int column) {
  const unsigned char* text = sqlite3_column_text(s, column);
  if (!text) return {};
  return std::string_view(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(s, column)));
}

// One row of `entries` packed entries of a source.
bool InsertBlock(sqlite3_stmt* insert, int64_t source, int64_t entries, const std::string& data) {
  // A statement that has been stepped refuses new bindings until it is reset.
  sqlite3_reset(insert);
  sqlite3_bind_int64(insert, 1, source);
  sqlite3_bind_int64(insert, 2, entries);
  // SQLITE_STATIC makes no copy, so `data` must stay unchanged until the reset below.
  sqlite3_bind_blob(insert, 3, data.data(), int(data.size()), SQLITE_STATIC);
  bool done = sqlite3_step(insert) == SQLITE_DONE;
  // Resetting after a failed step sets that step's error on the connection again, so callers can
  // still ask LastError.
  sqlite3_reset(insert);  // lets go of the block's bytes
  return done;
}

// Finalizes a statement however the function that prepared it ends.
struct Statement {
  sqlite3_stmt* s = nullptr;
  // Finalizing null does nothing, so a statement that was never prepared needs no check.
  ~Statement() { sqlite3_finalize(s); }
};

// Why an index cannot be opened, where SQLite says only "unable to open database file": the
// file or its folder is missing, or the folder (where the journal is made too) or the file
// cannot be written. Empty when none of these is the cause.
std::string OpenProblem(const std::string& path, bool writable) {
  std::size_t slash = path.rfind('/');
  // "/a/b.db" gives "/a", "/b.db" gives "/" and "b.db" gives ".".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    return errno == ENOENT ? "the folder " + folder + " does not exist"
                           : "the folder " + folder + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
  bool exists = stat(path.c_str(), &st) == 0;
  // Only a read-only open needs the file to be there; a writable one would create it.
  if (!exists && !writable) return std::strerror(ENOENT);
  if (writable && access(folder.c_str(), W_OK | X_OK) != 0)
    return "the folder " + folder + " is not writable (the index and its journal are made there)";
  if (exists && writable && access(path.c_str(), W_OK) != 0) return "the file is not writable";
  return {};
}

}  // namespace

// The order matters: an open replacement is rolled back first, and both kept statements are
// finalized before the close, because sqlite3_close refuses a connection that still has
// statements.
IndexStore::~IndexStore() {
  if (replacing_) AbortReplace();
  sqlite3_finalize(insertDirectory_);
  sqlite3_finalize(insertBlock_);
  sqlite3_close(db_);
}

// Describes the connection's most recent SQLite call, so it has to be asked before any other call,
// a ROLLBACK included, replaces the message.
std::string IndexStore::LastError() const {
  if (!db_) return "no index";
  // SQLite's "database or disk is full": an index has no size limit of its own.
  if (sqlite3_errcode(db_) == SQLITE_FULL) return "the disk is full";
  return sqlite3_errmsg(db_);
}

// Runs several statements split by semicolons and stops at the first that fails. A string that
// opens a transaction can therefore leave it open, and its caller must roll back. `error` is
// written only on failure.
bool IndexStore::Exec(const char* sql, std::string& error) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  error = LastError();
  return false;
}

// On failure SQLite sets `statement` to null, so the same variable can be prepared again without a
// leak, as ListSources does, and BeginReplace can test its kept statements for null.
bool IndexStore::Prepare(const char* sql, sqlite3_stmt*& statement, std::string& error) {
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK) return true;
  error = LastError();
  return false;
}

// Opens the file, refuses one that is not an index, then for writing creates or upgrades the
// tables and stamps the header last. On failure the handle stays in `db_` for the destructor to
// close.
bool IndexStore::Open(const std::string& path, bool writable, std::string& error) {
  int flags = writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  // SQLITE_OPEN_NOMUTEX leaves out the connection's own locking, so two threads must not use one
  // store at the same time.
  if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    std::string problem = sqlite3_errcode(db_) == SQLITE_CANTOPEN ? OpenProblem(path, writable) : "";
    error = path + ": " + (problem.empty() ? LastError() : problem);
    return false;
  }
  // A reader waits out an indexer's commit instead of failing.
  sqlite3_busy_timeout(db_, 10000);
  Statement check;
  if (!Prepare("PRAGMA application_id", check.s, error)) {
    error = path + ": " + error;
    return false;
  }
  // Opening does not yet read the file; this step does, so a file that is not a database or cannot
  // be read shows up here as -1.
  int id = sqlite3_step(check.s) == SQLITE_ROW ? sqlite3_column_int(check.s, 0) : -1;
  if (id == -1) {
    std::string problem = sqlite3_errcode(db_) == SQLITE_CANTOPEN ? OpenProblem(path, writable) : "";
    error = path + ": " + (problem.empty() ? LastError() : problem);
    return false;
  }
  Statement tables;
  if (!Prepare("SELECT count(*) FROM sqlite_master", tables.s, error)) return false;
  int objects = sqlite3_step(tables.s) == SQLITE_ROW ? sqlite3_column_int(tables.s, 0) : 0;
  // An id of 0 is what any unmarked SQLite file has. Only one with no tables counts as new: id 0
  // with four tables belongs to some other program and is refused.
  bool fresh = id == 0 && objects == 0;
  if (id != kApplicationId && id != kRowsApplicationId && !(fresh && writable)) {
    error = path + ": not a wellhead index";
    return false;
  }
  if (!FindRows(error)) return false;
  // No statement may be under way while the rows' table is dropped.
  sqlite3_reset(tables.s);
  sqlite3_reset(check.s);
  if (writable) {
    // The order is needed: the schema creates entry_block, which PackRows fills, but leaves an
    // older source table as it was, so the missing columns are added separately.
    if (!Exec(kSchema, error) || !AddMissingColumns(error) || (rows_ && !PackRows(error))) {
      error = path + ": " + error;
      return false;
    }
    // Stamped only after the rows are packed. If packing fails, the file keeps its old id and its
    // rows, and the next writable open tries again.
    std::string sql = "PRAGMA application_id = " +
                      std::to_string(kApplicationId) + "; PRAGMA user_version = " +
                      std::to_string(kSchemaVersion) + ";";
    if (!Exec(sql.c_str(), error)) {
      // An existing index in a folder that cannot be written: the journal cannot be made.
      std::string problem = sqlite3_errcode(db_) == SQLITE_CANTOPEN || sqlite3_errcode(db_) == SQLITE_READONLY
                                ? OpenProblem(path, writable)
                                : "";
      error = path + ": " + (problem.empty() ? error : problem);
      return false;
    }
    // A negative cache_size counts KiB; a positive one would count pages.
    Exec(("PRAGMA cache_size = -" + std::to_string(cacheKiB_)).c_str(), error);
  }
  return true;
}

// Sets `rows_` by whether the old one-row-per-entry table exists; no such table is a normal
// result, not an error.
bool IndexStore::FindRows(std::string& error) {
  Statement rows;
  if (!Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'entry'", rows.s,
               error))
    return false;
  rows_ = sqlite3_step(rows.s) == SQLITE_ROW && sqlite3_column_int(rows.s, 0) > 0;
  return true;
}

// Moves each old row into packed blocks and drops the old table in one transaction, so an
// interrupted conversion leaves the old layout whole. Directory ids are carried over unchanged, so
// the directory table needs no rewriting.
bool IndexStore::PackRows(std::string& error) {
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  bool ok = false;
  {
    Statement rows, insert;
    // Ordering by source brings each source's rows together, which lets a block be closed when the
    // source changes.
    if (Prepare("SELECT d.source, e.directory, e.name, e.size, e.mode, e.modified FROM entry e "
                "JOIN directory d ON d.id = e.directory ORDER BY d.source, e.rowid",
                rows.s, error) &&
        Prepare(kInsertBlock, insert.s, error)) {
      std::string block;
      int64_t source = 0, count = 0;
      ok = true;
      auto flush = [&] {
        if (count == 0) return true;
        bool done = InsertBlock(insert.s, source, count, block);
        block.clear();
        count = 0;
        return done;
      };
      int rc = SQLITE_DONE;
      while (ok && (rc = sqlite3_step(rows.s)) == SQLITE_ROW) {
        int64_t s = sqlite3_column_int64(rows.s, 0);
        // Closes the block at a new source or once it reaches 262144 bytes. Blocks never mix
        // sources, because replacing or dropping a source deletes its blocks whole. On the first
        // row the count is 0, so flush writes nothing.
        if ((s != source || block.size() >= kBlockBytes) && !flush()) ok = false;
        source = s;
        AppendPackedEntry(block, sqlite3_column_int64(rows.s, 1), ColumnText(rows.s, 2),
                          sqlite3_column_int64(rows.s, 3), uint32_t(sqlite3_column_int64(rows.s, 4)),
                          sqlite3_column_int64(rows.s, 5));
        ++count;
      }
      // SQLITE_DONE tells the real end of the rows from a read error; only then is the last,
      // partly filled block written.
      ok = ok && rc == SQLITE_DONE && flush();
      if (!ok) error = LastError();
    }
  }
  // The inner scope has finalized both statements by now; a SELECT still open on "entry" would
  // make the DROP fail.
  ok = ok && Exec("DROP TABLE entry; COMMIT;", error);
  if (!ok) {
    std::string ignored;
    // SQLite may have rolled back by itself already; the resulting complaint goes to `ignored` so
    // the first error survives.
    Exec("ROLLBACK", ignored);
    return false;
  }
  rows_ = false;
  return true;
}

bool IndexStore::AddMissingColumns(std::string& error) {
  Statement info;
  if (!Prepare("SELECT name FROM pragma_table_info('source')", info.s, error)) return false;
  // Names are copied and the query runs to its end before any ALTER changes the table it
  // describes.
  std::vector<std::string> have;
  while (sqlite3_step(info.s) == SQLITE_ROW) have.emplace_back(ColumnText(info.s, 0));
  for (const auto& column : kAttemptColumns) {
    if (std::find(have.begin(), have.end(), column[0]) != have.end()) continue;
    // SQLite accepts a new NOT NULL column on a table only with a non-null default, so each entry
    // in the list needs one.
    std::string sql = std::string("ALTER TABLE source ADD COLUMN ") + column[0] + " " + column[1];
    if (!Exec(sql.c_str(), error)) return false;
  }
  return true;
}

// Starts the transaction, finds or creates the source row and clears its old directories and
// blocks. Every failure after BEGIN goes through AbortReplace, which brings the old entries back.
bool IndexStore::BeginReplace(const std::string& host, SourceKind kind, const std::string& origin,
                              std::string& error) {
  // IMMEDIATE takes the write lock now, so a wait for another writer happens here and not after
  // entries have been added.
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  replacing_ = true;
  failed_ = false;
  failure_.clear();
  added_ = 0;
  directoryIds_.clear();
  // Sends the first entry to the directory lookup even if its path equals `lastDirectory_`, which
  // may be left from an earlier replacement where the path had another id.
  lastDirectoryId_ = -1;
  block_.clear();
  blockEntries_ = 0;
  Statement find, insert;
  if (!Prepare("SELECT id FROM source WHERE host = ?1 AND origin = ?2", find.s, error)) {
    AbortReplace();
    return false;
  }
  sqlite3_bind_text(find.s, 1, host.data(), int(host.size()), SQLITE_STATIC);
  sqlite3_bind_text(find.s, 2, origin.data(), int(origin.size()), SQLITE_STATIC);
  if (sqlite3_step(find.s) == SQLITE_ROW) {
    // The row is kept and its id reused, so its recorded attempt stays, and so does its stored
    // kind.
    sourceId_ = sqlite3_column_int64(find.s, 0);
    std::string sql = "DELETE FROM entry_block WHERE source = " + std::to_string(sourceId_) +
                      "; DELETE FROM directory WHERE source = " + std::to_string(sourceId_) + ";";
    if (!Exec(sql.c_str(), error)) {
      AbortReplace();
      return false;
    }
  } else {
    if (!Prepare("INSERT INTO source(host, kind, origin) VALUES(?1, ?2, ?3)", insert.s, error)) {
      AbortReplace();
      return false;
    }
    sqlite3_bind_text(insert.s, 1, host.data(), int(host.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert.s, 2, KindText(kind), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert.s, 3, origin.data(), int(origin.size()), SQLITE_STATIC);
    if (sqlite3_step(insert.s) != SQLITE_DONE) {
      error = LastError();
      AbortReplace();
      return false;
    }
    sourceId_ = sqlite3_last_insert_rowid(db_);
  }
  // Prepared once and kept for later replacements; the destructor finalizes them.
  if ((!insertDirectory_ &&
       !Prepare("INSERT INTO directory(source, path) VALUES(?1, ?2)", insertDirectory_, error)) ||
      (!insertBlock_ && !Prepare(kInsertBlock, insertBlock_, error))) {
    AbortReplace();
    return false;
  }
  return true;
}

// Packs one entry into the current block, inserting its directory on first sight. Paths are
// checked against the last one, then the map: /a, /a, /b, /a makes two inserts, one reuse of the
// last id and one map lookup. After a failure it refuses each further entry.
bool IndexStore::Add(const FileEntry& entry) {
  if (!replacing_ || failed_) return false;
  if (lastDirectoryId_ < 0 || entry.directory != lastDirectory_) {
    std::string directory(entry.directory);
    auto found = directoryIds_.find(directory);
    if (found != directoryIds_.end()) {
      lastDirectoryId_ = found->second;
    } else {
      sqlite3_reset(insertDirectory_);
      sqlite3_bind_int64(insertDirectory_, 1, sourceId_);
      // SQLITE_TRANSIENT makes SQLite take a copy, because the statement keeps its binding after
      // this local string is gone.
      sqlite3_bind_text(insertDirectory_, 2, directory.data(), int(directory.size()),
                        SQLITE_TRANSIENT);
      if (sqlite3_step(insertDirectory_) != SQLITE_DONE) {
        failed_ = true;
        // Saved now, since the later ROLLBACK would replace the connection's message.
        failure_ = LastError();
        return false;
      }
      lastDirectoryId_ = sqlite3_last_insert_rowid(db_);
      directoryIds_.emplace(directory, lastDirectoryId_);
    }
    // The move comes after the map has taken its own copy of the path.
    lastDirectory_ = std::move(directory);
  }
  AppendPackedEntry(block_, lastDirectoryId_, entry.name, entry.size, entry.mode, entry.modified);
  ++blockEntries_;
  ++added_;
  // The size is tested after the entry is added, so a block can pass the limit by part of one
  // entry.
  return block_.size() < kBlockBytes || FlushBlock();
}

bool IndexStore::FlushBlock() {
  if (blockEntries_ == 0) return true;
  bool done = InsertBlock(insertBlock_, sourceId_, int64_t(blockEntries_), block_);
  // Emptied even when the insert failed; `failed_` then makes CommitReplace abort, so the lost
  // block cannot go unnoticed.
  block_.clear();
  blockEntries_ = 0;
  if (!done) {
    failed_ = true;
    failure_ = LastError();
  }
  return done;
}

// Writes the last block and the source's totals, then commits both together, so the stored count
// matches the stored blocks. On failure the replacement is already aborted and the caller need not
// do it.
bool IndexStore::CommitReplace(uint64_t skipped, int64_t indexedAt, std::string& error) {
  if (!replacing_) {
    error = "no replacement under way";
    return false;
  }
  if (failed_ || !FlushBlock()) {
    error = failure_;
    AbortReplace();
    return false;
  }
  std::string sql = "UPDATE source SET entries = " + std::to_string(added_) +
                    ", skipped = " + std::to_string(skipped) +
                    ", indexed_at = " + std::to_string(indexedAt) +
                    " WHERE id = " + std::to_string(sourceId_) + ";";
  // A COMMIT that fails may leave the transaction open, so it too ends in AbortReplace.
  if (!Exec(sql.c_str(), error) || !Exec("COMMIT", error)) {
    AbortReplace();
    return false;
  }
  replacing_ = false;
  return true;
}

// Does nothing when no replacement is under way, so a second call is harmless. Errors are dropped
// to keep the caller's own message.
void IndexStore::AbortReplace() {
  std::string ignored;
  if (replacing_) {
    Exec("ROLLBACK", ignored);
    // On a full disk SQLite rolls the transaction back itself but may leave the journal
    // (its pager in an error state); the next read finishes that rollback and removes it.
    Exec("SELECT count(*) FROM sqlite_master", ignored);
  }
  replacing_ = false;
}

// Appends to `sources` without clearing it. Both queries return ten columns in the same order, the
// second with constants for the missing ones, so one loop reads either.
bool IndexStore::ListSources(std::vector<SourceStats>& sources, std::string& error) {
  Statement s;
  // An index written before attempts were recorded, opened read-only, has no such columns.
  if (!Prepare("SELECT id, host, kind, origin, indexed_at, entries, skipped, attempted_at, "
               "result, duration_ms FROM source ORDER BY host, origin",
               s.s, error) &&
      !Prepare("SELECT id, host, kind, origin, indexed_at, entries, skipped, 0, '', 0 "
               "FROM source ORDER BY host, origin",
               s.s, error))
    return false;
  int rc;
  while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) {
    SourceStats stats;
    stats.id = sqlite3_column_int64(s.s, 0);
    stats.host = ColumnText(s.s, 1);
    stats.kind = KindFromText(ColumnText(s.s, 2));
    stats.origin = ColumnText(s.s, 3);
    stats.indexedAt = sqlite3_column_int64(s.s, 4);
    stats.entries = uint64_t(sqlite3_column_int64(s.s, 5));
    stats.skipped = uint64_t(sqlite3_column_int64(s.s, 6));
    stats.attemptedAt = sqlite3_column_int64(s.s, 7);
    stats.result = ColumnText(s.s, 8);
    stats.durationMs = sqlite3_column_int64(s.s, 9);
    sources.push_back(std::move(stats));
  }
  if (rc != SQLITE_DONE) {
    error = LastError();
    return false;
  }
  return true;
}

// Makes sure the source row exists, then notes the attempt on it. Entry count, skipped count and
// indexed_at are left alone, so a failed attempt still shows what the last good harvest stored. A
// site that fails on its first try gets a row with 0 entries.
bool IndexStore::RecordAttempt(const std::string& host, SourceKind kind,
                               const std::string& origin, int64_t attemptedAt,
                               const std::string& result, int64_t durationMs,
                               std::string& error) {
  Statement insert, update;
  if (!Prepare("INSERT OR IGNORE INTO source(host, kind, origin) VALUES(?1, ?2, ?3)", insert.s,
               error) ||
      !Prepare("UPDATE source SET attempted_at = ?3, result = ?4, duration_ms = ?5 "
               "WHERE host = ?1 AND origin = ?2",
               update.s, error))
    return false;
  sqlite3_bind_text(insert.s, 1, host.data(), int(host.size()), SQLITE_STATIC);
  sqlite3_bind_text(insert.s, 2, KindText(kind), -1, SQLITE_STATIC);
  sqlite3_bind_text(insert.s, 3, origin.data(), int(origin.size()), SQLITE_STATIC);
  sqlite3_bind_text(update.s, 1, host.data(), int(host.size()), SQLITE_STATIC);
  sqlite3_bind_text(update.s, 2, origin.data(), int(origin.size()), SQLITE_STATIC);
  sqlite3_bind_int64(update.s, 3, attemptedAt);
  sqlite3_bind_text(update.s, 4, result.data(), int(result.size()), SQLITE_STATIC);
  sqlite3_bind_int64(update.s, 5, durationMs);
  // The insert must come first: an update that matches no row also ends in SQLITE_DONE and would
  // record nothing. A row that already exists makes the insert a successful no-op.
  if (sqlite3_step(insert.s) != SQLITE_DONE || sqlite3_step(update.s) != SQLITE_DONE) {
    error = LastError();
    return false;
  }
  return true;
}

// Removes a source with its blocks and directories in one transaction; an unknown id deletes
// nothing and still returns true.
bool IndexStore::DropSource(int64_t id, std::string& error) {
  std::string n = std::to_string(id);
  std::string sql = "BEGIN IMMEDIATE; DELETE FROM entry_block WHERE source = " + n +
                    "; DELETE FROM directory WHERE source = " + n +
                    "; DELETE FROM source WHERE id = " + n + "; COMMIT;";
  if (Exec(sql.c_str(), error)) return true;
  std::string ignored;
  // Exec stopped at the failing statement, so the BEGIN before it may still be in force.
  Exec("ROLLBACK", ignored);
  return false;
}

// Feeds the reader sources, then directories, then entries, and repeats the whole pass for as long
// as Again() returns true. The surrounding transaction makes the tables agree with each other and
// each pass see the same data.
bool IndexStore::ReadAll(IndexReader& reader, std::string& error) {
  if (!Exec("BEGIN", error)) return false;
  // A writer may have packed the rows since the index was opened.
  bool ok = FindRows(error);
  while (ok) {
    ok = false;
    Statement sizes, sources, directories, entries, blocks;
    if (!rows_ && Prepare("SELECT coalesce(sum(entries), 0), coalesce(sum(length(data)), 0) "
                          "FROM entry_block", sizes.s, error) &&
        sqlite3_step(sizes.s) == SQLITE_ROW) {
      // The count is the file's word; the bytes are there: each entry takes five at least.
      uint64_t bytes = uint64_t(sqlite3_column_int64(sizes.s, 1));
      // With 1000 entries claimed but 500 bytes of blocks, the reader is told min(1000, 500 / 5) =
      // 100.
      reader.Expect(std::min(uint64_t(sqlite3_column_int64(sizes.s, 0)), bytes / 5), bytes);
    }
    // Just one of `entries` and `blocks` gets prepared, by `rows_`; the other stays null, and the
    // tests below use that to choose the layout.
    if (Prepare("SELECT id, host FROM source", sources.s, error) &&
        Prepare("SELECT id, source, path FROM directory", directories.s, error) &&
        (!rows_ || Prepare("SELECT directory, name, size, mode, modified FROM entry", entries.s, error)) &&
        (rows_ || Prepare("SELECT data FROM entry_block ORDER BY id", blocks.s, error))) {
      int rc;
      while ((rc = sqlite3_step(sources.s)) == SQLITE_ROW)
        reader.Source(sqlite3_column_int64(sources.s, 0), ColumnText(sources.s, 1));
      // Each stage starts only if the one before ended in SQLITE_DONE, so `rc` still holds the
      // first failure at the end.
      if (rc == SQLITE_DONE) {
        while ((rc = sqlite3_step(directories.s)) == SQLITE_ROW)
          reader.Directory(sqlite3_column_int64(directories.s, 0),
                           sqlite3_column_int64(directories.s, 1), ColumnText(directories.s, 2));
      }
      if (rc == SQLITE_DONE && blocks.s) {
        bool damaged = false;
        while (!damaged && (rc = sqlite3_step(blocks.s)) == SQLITE_ROW) {
          const void* data = sqlite3_column_blob(blocks.s, 0);
          PackedEntryReader block(std::string_view(static_cast<const char*>(data),
                                                   std::size_t(sqlite3_column_bytes(blocks.s, 0))));
          PackedEntry e;
          while (block.Next(e)) reader.Entry(e.directory, e.name, e.size, e.mode, e.modified);
          damaged = block.damaged();
        }
        if (damaged) {
          error = "the index file is damaged: a block of entries does not read";
          // Any code but SQLITE_DONE would do: it skips the success test below, while the message
          // already set keeps LastError from replacing it. Earlier blocks have been handed to the
          // reader by then.
          rc = SQLITE_OK;
        }
      }
      if (rc == SQLITE_DONE && entries.s) {
        while ((rc = sqlite3_step(entries.s)) == SQLITE_ROW)
          reader.Entry(sqlite3_column_int64(entries.s, 0), ColumnText(entries.s, 1),
                       sqlite3_column_int64(entries.s, 2),
                       uint32_t(sqlite3_column_int64(entries.s, 3)),
                       sqlite3_column_int64(entries.s, 4));
      }
      ok = rc == SQLITE_DONE;
      if (!ok && error.empty()) error = LastError();
    }
    if (!ok || !reader.Again()) break;
  }
  std::string ignored;
  // Only ends the read transaction, after success and failure alike; nothing was written.
  Exec("COMMIT", ignored);
  return ok;
}
