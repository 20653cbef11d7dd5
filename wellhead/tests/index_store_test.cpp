#include "wellhead/index_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "wellhead/name_index.h"
#include "wellhead/tests/index_fixture.h"

namespace {

std::size_t Count(const std::string& path, std::string_view name) {
  IndexStore store;
  std::string error;
  EXPECT_TRUE(store.Open(path, false, error)) << error;
  NameIndex index;
  EXPECT_TRUE(index.Load(store, error)) << error;
  std::vector<MatchHit> hits;
  index.Find(MatchType::Exact, name, 0, 1000, MatchLimits{}, hits);
  return hits.size();
}

TEST(IndexStore, ReplacingASourceTouchesNoOtherAndIsAllOrNothing) {
  TempIndex tmp;
  IndexStore writer;
  std::string error;
  ASSERT_TRUE(writer.Open(tmp.path, true, error)) << error;
  ASSERT_TRUE(tmp.Put(writer, "a.org", "/l1", {{"", "x"}, {"/pub", "x"}}));
  ASSERT_TRUE(tmp.Put(writer, "b.org", "/l2", {{"", "x"}}));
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
  EXPECT_FALSE(store.Open(tmp.path, true, error));
  EXPECT_FALSE(error.empty());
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
