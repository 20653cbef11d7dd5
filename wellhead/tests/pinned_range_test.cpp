#include "wellhead/pinned_range.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>
#include <vector>

namespace {

TEST(PinnedRangeTest, PinnedRanges) {
  struct Case {
    std::string pattern, low, high;
  };
  const Case cases[] = {
      {"^gcc-1234", "gcc-1234", "gcc-1235"},
      {"^[a-f][a-z]+", "a", "g"},
      {"^README$", "README", std::string("README\0", 7)},
      {"^ab[xc]", "abc", "aby"},
  };
  for (const Case& c : cases) {
    std::string low, high;
    ASSERT_TRUE(PinnedRange(PatternRequirement(c.pattern), low, high)) << c.pattern;
    EXPECT_EQ(low, c.low) << c.pattern;
    EXPECT_EQ(high, c.high) << c.pattern;
  }
  std::string low, high;
  EXPECT_FALSE(PinnedRange(PatternRequirement("gcc"), low, high));
  EXPECT_FALSE(PinnedRange(PatternRequirement("^a|b"), low, high));
  EXPECT_FALSE(PinnedRange(PatternRequirement("(^a|^b)c"), low, high));
}

// The range bounds the names that hold a match, not the matches: a name runs on past its
// match (RE2::PossibleMatchRange bounds the match alone, anchored at the text's start, and
// so misses each of these names), and a pattern not pinned to the start pins no range.
TEST(PinnedRangeTest, RangeHoldsEveryNameWithAMatch) {
  const struct {
    std::string pattern;
    std::vector<std::string> names;  // each matches the pattern
  } cases[] = {
      {"^ab(c)?", {"ab", "abc", "abz", "ab\xff"}},
      {"^README$", {"README"}},
      {"^gcc-1234", {"gcc-1234", "gcc-1234.tar.gz", "gcc-1234\xc3\xa9"}},
      {"^(xv|tcl)-[0-9]+\\.tar", {"tcl-0.tar", "xv-99.tar.gz", "xv-9.tarball"}},
      {"^[a-f][a-z]+", {"aa", "fz", "fzzz~"}},
      {"^x.", {"x\xc3\xa9", "xy"}},
      {"gcc", {"agcc", "zgcc"}},
      {"^a|b", {"a", "zb"}},
  };
  for (const auto& c : cases) {
    RE2 re(c.pattern, PatternOptions());
    std::string low, high;
    bool pinned = PinnedRange(PatternRequirement(c.pattern), low, high);
    for (const std::string& name : c.names) {
      ASSERT_TRUE(RE2::PartialMatch(name, re)) << c.pattern << " on " << name;
      if (pinned) EXPECT_TRUE(name >= low && (high.empty() || name < high)) << c.pattern << " on " << name;
    }
  }
}

}  // namespace
