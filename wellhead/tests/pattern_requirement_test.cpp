#include "wellhead/pattern_requirement.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cctype>
#include <string>

#include "wellhead/pinned_range.h"
#include "wellhead/tests/name_samples.h"

namespace {

// Each pattern's requirement holds for every name RE2 matches (never asks more than the
// pattern), and the ones with something to look for turn names away.
TEST(PatternRequirementTest, RequirementHoldsForEveryMatch) {
  struct Case {
    std::string pattern;
    bool filters;  // some of kNames fail the requirement
  };
  const Case cases[] = {
      {"gcc", true},
      {"^gcc-[0-9]", true},
      {"[0-9]{7}\\.tar", true},
      {"^[a-f][a-z]+-[0-9]+7\\.", true},
      {"(foo|bar)baz[0-9]", true},
      {"(foo|barbaz)7", true},
      {"emacs|vi|xv", true},
      {"^README$|^readme", true},
      {"^b$", true},
      {"b[^x]b", true},
      {"\\.tar(\\.gz)?$", true},
      {"^[[:upper:]]+$", true},
      {"[[:digit:]]{3,}", true},
      {"\\d\\d\\w", true},
      {"caf\xc3\xa9", true},
      {"caf.", true},
      {"a{2}b", true},
      {"a\\{2\\}b", true},
      {"\\[brackets\\]", true},
      {"back\\\\slash", true},
      {"[]a]", true},
      {"[^a-z]", false},
      {"[-.]", true},
      {"x(y|)z", true},
      {"(a|ab)(c|bcd)(d*)", true},
      {"(ab)+c", true},
      {"(a+b){2,3}c", true},
      {"\\bword\\b", true},
      {"^^^", false},
      {"$", false},
      {"", false},
      {".*", false},
      {"a**", false},
      {"(^|-)c", true},
      {"\\$$", true},
      {"\\^caret", true},
      {"nomatchatall", true},
      {"([[:alpha:]]|_)score", true},
      {"k|s", true},
      {"e\\.t", true},
  };
  for (const Case& c : cases) {
    RE2 re(c.pattern, PatternOptions());
    ASSERT_TRUE(re.ok()) << c.pattern;
    NameRequirement requirement = PatternRequirement(c.pattern);
    std::string low, high;
    bool pinned = PinnedRange(requirement, low, high);
    bool turnedAway = false;
    for (const std::string& name : kNames) {
      bool holds = Satisfies(requirement, name);
      turnedAway = turnedAway || !holds;
      if (!RE2::PartialMatch(name, re)) continue;
      EXPECT_TRUE(holds) << c.pattern << " on " << name;
      if (pinned) {
        EXPECT_TRUE(name >= low && (high.empty() || name < high)) << c.pattern << " on " << name;
      }
    }
    EXPECT_EQ(turnedAway, c.filters) << c.pattern;
  }
}

// Forms the reading does not follow require nothing rather than something wrong.
TEST(PatternRequirementTest, UnknownFormsRequireNothing) {
  for (std::string pattern : {"a\\x41b", "a\\nb", "\\pN", "a{,3}", "a{x}", "[[:alpha]x]", "[\\x41]"}) {
    EXPECT_TRUE(PatternRequirement(pattern).clauses.empty()) << pattern;
  }
}

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x800) {
    out += char(0xC0 | c >> 6);
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F));
  }
  out += char(0x80 | (c & 0x3F));
  return out;
}

// The case-blind requirement takes letters as their two ASCII cases and leaves out the
// letters that RE2 also folds to a character beyond ASCII: exactly k and s.
TEST(PatternRequirementTest, NoCaseFoldsAsRe2Does) {
  std::string beyond;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    beyond += Utf8(c) + "\n";
  }
  RE2::Options options = PatternOptions();
  options.set_literal(true);
  options.set_case_sensitive(false);
  for (char c = ' '; c <= '~'; ++c) {
    RE2 re(std::string(1, c), options);
    bool foldsBeyond = RE2::PartialMatch(beyond, re);
    char lower = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(foldsBeyond, lower == 'k' || lower == 's') << c;
  }
  NameRequirement requirement = NoCaseRequirement("ReadMe.TXT");
  EXPECT_TRUE(Satisfies(requirement, "README.txt"));
  EXPECT_TRUE(Satisfies(requirement, "old-readme.txt"));
  EXPECT_FALSE(Satisfies(requirement, "readme.tx"));
  EXPECT_TRUE(Satisfies(NoCaseRequirement("kelvin"), "\xe2\x84\xaa" "ELVIN"));
  EXPECT_TRUE(Satisfies(NoCaseRequirement("caf\xc3\xa9"), "CAF\xc3\x89"));
}

}  // namespace
