#include "wellhead/pinned_range.h"

#include <gtest/gtest.h>

#include <string>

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
}

}  // namespace
