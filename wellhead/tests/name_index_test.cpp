#include "wellhead/name_index.h"

#include <gtest/gtest.h>

#include "wellhead/tests/index_fixture.h"

namespace {

class NameIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IndexStore store;
    std::string error;
    ASSERT_TRUE(store.Open(tmp.path, true, error)) << error;
    ASSERT_TRUE(tmp.Put(store, "b.org", "/l",
                        {{"/pub", "gcc-2.5.8.tar.gz"}, {"/pub", "GCC-notes"}, {"/pub", "emacs-19.tar.gz"},
                         {"/old", "gcc-2.5.8.tar.gz"}, {"", "README"}, {"/pub/gnu", "readme.txt"}}));
    ASSERT_TRUE(tmp.Put(store, "a.org", "/m", {{"/mirror", "gcc-2.5.8.tar.gz"}, {"", "ab"}, {"", "b"}}));
    ASSERT_TRUE(index.Load(store, error)) << error;
  }
  std::vector<std::string> Find(MatchType type, std::string_view target, uint32_t offset = 0,
                                uint32_t max = 100) {
    std::vector<MatchHit> hits;
    MatchOutcome outcome = index.Find(type, target, offset, max, MatchLimits{}, hits);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    std::vector<std::string> out;
    for (const MatchHit& h : hits)
      out.push_back(std::string(h.host) + std::string(h.directory) + "/" + std::string(h.name));
    return out;
  }
  TempIndex tmp;
  NameIndex index;
};

using V = std::vector<std::string>;

TEST_F(NameIndexTest, MatchTypes) {
  // Entries of one name come by host, then directory.
  EXPECT_EQ(Find(MatchType::Exact, "gcc-2.5.8.tar.gz"),
            (V{"a.org/mirror/gcc-2.5.8.tar.gz", "b.org/old/gcc-2.5.8.tar.gz", "b.org/pub/gcc-2.5.8.tar.gz"}));
  EXPECT_EQ(Find(MatchType::Exact, "gcc"), V{});
  EXPECT_EQ(Find(MatchType::Exact, "b"), V{"a.org/b"});
  EXPECT_EQ(Find(MatchType::Substring, "EAD"), V{"b.org/README"});
  EXPECT_EQ(Find(MatchType::SubstringNoCase, "ead"), (V{"b.org/README", "b.org/pub/gnu/readme.txt"}));
  EXPECT_EQ(Find(MatchType::Regex, "^[Gg][Cc][Cc]-n"), V{"b.org/pub/GCC-notes"});
  EXPECT_EQ(Find(MatchType::Regex, "tar\\.gz$").size(), 4u);
  // The literal a pattern needs is looked for in any case; the name is then matched as is.
  EXPECT_EQ(Find(MatchType::Regex, "EADM?E"), V{"b.org/README"});
  EXPECT_EQ(Find(MatchType::Regex, "eadm?e"), V{"b.org/pub/gnu/readme.txt"});
  // ^ and $ hold at each name's ends, not just the buffer's.
  EXPECT_EQ(Find(MatchType::Regex, "^b$"), V{"a.org/b"});
  EXPECT_EQ(Find(MatchType::Regex, "^ab$"), V{"a.org/ab"});
  // A class that could run over the line end between names "ab" and "b" does not.
  EXPECT_EQ(Find(MatchType::Regex, "b[^x]b"), V{});
}

TEST_F(NameIndexTest, OffsetAndMaxCountEntries) {
  EXPECT_EQ(Find(MatchType::Exact, "gcc-2.5.8.tar.gz", 1, 1), V{"b.org/old/gcc-2.5.8.tar.gz"});
  EXPECT_EQ(Find(MatchType::Regex, "tar", 2, 10),
            (V{"b.org/old/gcc-2.5.8.tar.gz", "b.org/pub/gcc-2.5.8.tar.gz"}));
  EXPECT_EQ(Find(MatchType::Regex, ".", 0, 2).size(), 2u);
  EXPECT_EQ(Find(MatchType::Regex, ".", 100, 2), V{});
}

TEST_F(NameIndexTest, BadPatternsAreRefused) {
  std::vector<MatchHit> hits;
  for (std::string pattern : {"(", "a{2,1}", "[z-a]", "x\\"}) {
    MatchOutcome outcome = index.Find(MatchType::Regex, pattern, 0, 10, MatchLimits{}, hits);
    EXPECT_FALSE(outcome.ok) << pattern;
  }
  MatchLimits small;
  small.regexMemory = 1 << 16;
  MatchOutcome outcome = index.Find(MatchType::Regex, "((a{100}){100}){100}", 0, 10, small, hits);
  EXPECT_FALSE(outcome.ok);
}

}  // namespace
