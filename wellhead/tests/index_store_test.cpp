#include "wellhead/index_store.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <sqlite3.h>

#include <fstream>
#include <tuple>

#include "wellhead/name_index.h"
#include "wellhead/tests/index_fixture.h"

namespace {

// The entries named `name` a server loads from the index at `path`: host, directory, size,
// mode and time.
std::vector<std::tuple<std::string, std::string, int64_t, uint32_t, int64_t>> Entries(
    const std::string& path, std::string_view name) {
  IndexStore store;
  std::string error;
  EXPECT_TRUE(store.Open(path, false, error)) << error;
  NameIndex index;
  EXPECT_TRUE(index.Load(store, error)) << error;
  std::vector<MatchHit> hits;
  index.Find(MatchType::Exact, name, 0, 1000, MatchLimits{}, hits);
  std::vector<std::tuple<std::string, std::string, int64_t, uint32_t, int64_t>> out;
  for (const MatchHit& h : hits)
    out.emplace_back(h.host, h.directory, h.entry->size, h.entry->mode, h.entry->modified);
  return out;
}

std::size_t Count(const std::string& path, std::string_view name) {
  return Entries(path, name).size();
}

TEST(IndexStore, ReplacingASourceTouchesNoOtherAndIsAllOrNothing) {
  TempIndex tmp;
  IndexStore writer;
  std::string error;
  ASSERT_TRUE(writer.Open(tmp.path, true, error)) << error;
  ASSERT_TRUE(tmp.Put(writer, "a.org", "/l1", {{"", "x"}, {"/pub", "x"}}));
  ASSERT_TRUE(tmp.Put(writer, "b.org", "/l2", {{"", "x"}}));
  // Two entries of a.org, in the root and in /pub, and one of b.org.
  EXPECT_EQ(Count(tmp.path, "x"), 3u);

  // A replacement under way is not seen by a reader, and once aborted never will be.
  ASSERT_TRUE(writer.BeginReplace("a.org", SourceKind::Listing, "/l1", error)) << error;
  ASSERT_TRUE(writer.Add(FileEntry{"", "y", 1, 0100644, 0}));
  EXPECT_EQ(Count(tmp.path, "x"), 3u);
  EXPECT_EQ(Count(tmp.path, "y"), 0u);
  writer.AbortReplace();
  EXPECT_EQ(Count(tmp.path, "x"), 3u);

  // Committed, the source's old entries are gone and b.org's stay.
  ASSERT_TRUE(tmp.Put(writer, "a.org", "/l1", {{"", "y"}}));
  EXPECT_EQ(Count(tmp.path, "x"), 1u);
  EXPECT_EQ(Count(tmp.path, "y"), 1u);

  std::vector<SourceStats> sources;
  ASSERT_TRUE(writer.ListSources(sources, error));
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].host, "a.org");
  EXPECT_EQ(sources[0].entries, 1u);
  EXPECT_EQ(sources[1].entries, 1u);
}

TEST(IndexStore, RefusesFilesThatAreNotIndexes) {
  TempIndex tmp;
  std::string error;
  {
    IndexStore store;
    EXPECT_FALSE(store.Open(tmp.path, false, error));  // missing, and not asked to create
  }
  std::ofstream(tmp.path) << "just some text, not a database at all.................................";
  IndexStore store;
  // Leave to create does not extend to taking over a file that already holds something else.
  EXPECT_FALSE(store.Open(tmp.path, true, error));
  EXPECT_FALSE(error.empty());
}

// Exit codes of the disk-full child: the case passed, failed, or could not be set up.
constexpr int kPassed = 0, kFailed = 1, kCannot = 77;

// In a child of its own: a 256 KB tmpfs in a mount namespace of its own, an index on it
// with one committed source, then a replacement whose pages spill from a small cache until
// the disk is full. What went wrong goes to `report`.
int DiskFullCase(const std::string& dir, int report) {
  auto say = [&](int code, const std::string& text) {
    (void)!write(report, text.data(), text.size());
    return code;
  };
  if (unshare(CLONE_NEWNS) != 0) return say(kCannot, "needs root for a mount namespace");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return say(kCannot, "the root is not a mount point here");
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") != 0)
    return say(kCannot, "cannot mount a tmpfs");
  std::string path = dir + "/index.db";
  std::string error;
  {
    IndexStore store(64);
    if (!store.Open(path, true, error)) return say(kFailed, "open: " + error);
    if (!store.BeginReplace("a.org", SourceKind::Listing, "/l1", error) ||
        !store.Add(FileEntry{"", "kept", 1, S_IFREG | 0644, 0}) ||
        !store.CommitReplace(0, 1, error))
      return say(kFailed, "first source: " + error);
    if (!store.BeginReplace("b.org", SourceKind::Listing, "/l2", error))
      return say(kFailed, "begin: " + error);
    std::string name(200, 'n');
    bool full = false;
    for (int i = 0; i < 100000 && !full; ++i) {
      std::string unique = name + std::to_string(i);
      full = !store.Add(FileEntry{"/pub", unique, i, S_IFREG | 0644, 0});
    }
    if (!full) return say(kFailed, "the disk never filled");
    if (store.failure() != "the disk is full") return say(kFailed, "failure: " + store.failure());
    store.AbortReplace();
    if (access((path + "-journal").c_str(), F_OK) == 0) return say(kFailed, "a -journal file is left");
  }
  IndexStore reader;
  std::vector<SourceStats> sources;
  if (!reader.Open(path, false, error) || !reader.ListSources(sources, error))
    return say(kFailed, "reopen: " + error);
  if (sources.size() != 1 || sources[0].host != "a.org" || sources[0].entries != 1)
    return say(kFailed, "the committed source changed");
  return kPassed;
}

TEST(IndexStore, AFullDiskSaysSoLeavesNoJournalAndKeepsWhatWasCommitted) {
  char pattern[] = "/tmp/wellhead-full-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    _exit(DiskFullCase(pattern, pipeFds[1]));
  }
  close(pipeFds[1]);
  std::string said;
  char buffer[256];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) said.append(buffer, std::size_t(got));
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  rmdir(pattern);  // the tmpfs went with the child's mount namespace
  ASSERT_TRUE(WIFEXITED(status)) << said;
  if (WEXITSTATUS(status) == kCannot) GTEST_SKIP() << said;
  EXPECT_EQ(WEXITSTATUS(status), kPassed) << said;
}

}  // namespace

namespace {

TEST(IndexStore, AFailedAttemptIsRecordedWithoutTouchingTheEntriesAndDropRemovesAll) {
  TempIndex tmp;
  IndexStore store;
  std::string error;
  ASSERT_TRUE(store.Open(tmp.path, true, error)) << error;
  ASSERT_TRUE(tmp.Put(store, "a.org", "ftp://a.org/", {{"", "x"}, {"/pub", "x"}}));
  ASSERT_TRUE(tmp.Put(store, "b.org", "/l2", {{"", "x"}}));
  ASSERT_TRUE(store.RecordAttempt("a.org", SourceKind::Listing, "ftp://a.org/", 77,
                                  "failed: Access denied: 530", 1500, error)) << error;
  // A site never harvested before gets a row of its own, with no entries.
  ASSERT_TRUE(store.RecordAttempt("c.org", SourceKind::Ftp, "ftp://c.org/", 78, "failed: x", 5,
                                  error)) << error;
  EXPECT_EQ(Count(tmp.path, "x"), 3u);
  std::vector<SourceStats> sources;
  ASSERT_TRUE(store.ListSources(sources, error)) << error;
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].entries, 2u);
  EXPECT_EQ(sources[0].attemptedAt, 77);
  EXPECT_EQ(sources[0].result, "failed: Access denied: 530");
  EXPECT_EQ(sources[0].durationMs, 1500);
  EXPECT_EQ(sources[2].host, "c.org");
  EXPECT_EQ(sources[2].kind, SourceKind::Ftp);
  EXPECT_EQ(sources[2].entries, 0u);

  ASSERT_TRUE(store.DropSource(sources[0].id, error)) << error;
  EXPECT_EQ(Count(tmp.path, "x"), 1u);
  sources.clear();
  ASSERT_TRUE(store.ListSources(sources, error)) << error;
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].host, "b.org");
  // Harvesting it again after the drop starts from nothing.
  ASSERT_TRUE(tmp.Put(store, "a.org", "ftp://a.org/", {{"", "y"}}));
  EXPECT_EQ(Count(tmp.path, "x"), 1u);
  EXPECT_EQ(Count(tmp.path, "y"), 1u);
}

}  // namespace

namespace {

// Runs SQL on an index file from outside the store: making an older index, or damaging one.
void RunSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

int64_t SqlNumber(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  int64_t value = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
  sqlite3_finalize(s);
  sqlite3_close(db);
  return value;
}

// An index as version 2 wrote it: one row per entry.
const char* kRowsIndex = R"sql(
PRAGMA application_id = 1464355160; PRAGMA user_version = 2;
CREATE TABLE source(id INTEGER PRIMARY KEY, host TEXT NOT NULL, kind TEXT NOT NULL,
  origin TEXT NOT NULL, indexed_at INTEGER NOT NULL DEFAULT 0, entries INTEGER NOT NULL DEFAULT 0,
  skipped INTEGER NOT NULL DEFAULT 0, attempted_at INTEGER NOT NULL DEFAULT 0,
  result TEXT NOT NULL DEFAULT '', duration_ms INTEGER NOT NULL DEFAULT 0, UNIQUE(host, origin));
CREATE TABLE directory(id INTEGER PRIMARY KEY, source INTEGER NOT NULL, path TEXT NOT NULL);
CREATE INDEX directory_source ON directory(source);
CREATE TABLE entry(directory INTEGER NOT NULL, name TEXT NOT NULL, size INTEGER NOT NULL,
  mode INTEGER NOT NULL, modified INTEGER NOT NULL);
CREATE INDEX entry_directory ON entry(directory);
INSERT INTO source(id, host, kind, origin, entries) VALUES(1, 'a.org', 'listing', '/l1', 3),
  (2, 'b.org', 'tree', '/t', 1);
INSERT INTO directory VALUES(10, 1, ''), (11, 1, '/pub'), (20, 2, '/x');
INSERT INTO entry VALUES(11, 'x', 5, 33188, 100), (10, 'x', -1, 16877, -200),
  (11, 'y', 7, 33188, 300), (20, 'x', 9, 41471, 400);
)sql";

// An older index is read as it is, and converted to packed entries (every field kept) the
// first time it is opened for writing; after that, replacing one source leaves the others.
TEST(IndexStore, AnIndexOfRowsIsReadAsItIsAndPackedWhenWritten) {
  TempIndex tmp;
  RunSql(tmp.path, kRowsIndex);
  decltype(Entries("", "")) expected = {{"a.org", "", -1, 16877, -200},
                                        {"a.org", "/pub", 5, 33188, 100},
                                        {"b.org", "/x", 9, 41471, 400}};
  EXPECT_EQ(Entries(tmp.path, "x"), expected);
  EXPECT_EQ(SqlNumber(tmp.path, "SELECT count(*) FROM sqlite_master WHERE name = 'entry'"), 1);

  // A server that opened it before the rows were packed reads the packed entries after.
  IndexStore early;
  std::string error;
  ASSERT_TRUE(early.Open(tmp.path, false, error)) << error;
  IndexStore writer;
  ASSERT_TRUE(writer.Open(tmp.path, true, error)) << error;
  EXPECT_EQ(SqlNumber(tmp.path, "SELECT count(*) FROM sqlite_master WHERE name = 'entry'"), 0);
  NameIndex reloaded;
  ASSERT_TRUE(reloaded.Load(early, error)) << error;
  EXPECT_EQ(reloaded.entryCount(), 4u);
  EXPECT_EQ(SqlNumber(tmp.path, "PRAGMA application_id"), 0x57484933);
  EXPECT_EQ(Entries(tmp.path, "x"), expected);
  EXPECT_EQ(Entries(tmp.path, "y").size(), 1u);

  ASSERT_TRUE(tmp.Put(writer, "b.org", "/t", {{"/x", "z"}}));
  EXPECT_EQ(Entries(tmp.path, "x").size(), 2u);
  EXPECT_EQ(Entries(tmp.path, "y").size(), 1u);
  EXPECT_EQ(Entries(tmp.path, "z").size(), 1u);
}

// Packed entries are read from a file: bytes that are no whole entry are refused with a
// message, whatever they are, and a count the file gives is no more than a hint.
TEST(IndexStore, ADamagedBlockOfEntriesIsRefused) {
  struct Case {
    const char* change;
    std::size_t entries;  // what a load holds; 0 with `refused`
    bool refused;
  };
  for (const Case& c : std::vector<Case>{
           {"data = x'ff'", 0, true},
           {"data = x'0105'", 0, true},
           {"data = x'0a0178ffffffffffffffffffff01'", 0, true},
           {"data = x''", 0, false},  // no bytes are no entries
           {"entries = 9223372036854775807", 2, false},
           {"entries = -5", 2, false},
           {"entries = 2000000000", 2, false},
       }) {
    TempIndex tmp;
    {
      IndexStore writer;
      std::string error;
      ASSERT_TRUE(writer.Open(tmp.path, true, error)) << error;
      ASSERT_TRUE(tmp.Put(writer, "a.org", "/l", {{"", "x"}, {"/pub", "y"}}));
    }
    RunSql(tmp.path, std::string("UPDATE entry_block SET ") + c.change);
    IndexStore store;
    std::string error;
    ASSERT_TRUE(store.Open(tmp.path, false, error)) << error;
    NameIndex index;
    bool loaded = index.Load(store, error);
    EXPECT_EQ(loaded, !c.refused) << c.change << ": " << error;
    if (c.refused) EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    else EXPECT_EQ(index.entryCount(), c.entries) << c.change;
  }
}

}  // namespace
