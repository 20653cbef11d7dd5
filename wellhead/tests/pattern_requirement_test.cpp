#include "wellhead/pattern_requirement.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cctype>
#include <string>

#include "wellhead/pinned_range.h"
#include "wellhead/tests/name_samples.h"

namespace {

// Each pattern's requirement holds for every name RE2 matches (never asks more than the
// pattern), its lead holds the match's first byte, and the ones with something to look for
// turn names away.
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
      {"[^a-z]", true},
      {"[0-9]{3}[^0-9.]", true},
      {"caf[^a-z]", true},
      {"\\D\\d", true},
      {"[^[:alnum:]]t", true},
      {"\\W\\W", true},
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
    RE2 whole("(" + c.pattern + ")", PatternOptions());
    NameRequirement requirement = PatternRequirement(c.pattern);
    std::string low, high;
    bool pinned = PinnedRange(requirement, low, high);
    bool turnedAway = false;
    for (const std::string& name : kNames) {
      bool holds = Satisfies(requirement, name);
      turnedAway = turnedAway || !holds;
      if (!RE2::PartialMatch(name, re)) continue;
      EXPECT_TRUE(holds) << c.pattern << " on " << name;
      re2::StringPiece match;
      ASSERT_TRUE(RE2::PartialMatch(name, whole, &match)) << c.pattern;
      if (!match.empty()) {
        bool led = requirement.lead.test(static_cast<unsigned char>(match[0])) ||
                   (match.data() == name.data() && requirement.lead.test('\n'));
        EXPECT_TRUE(led) << c.pattern << " on " << name;
      }
      if (pinned) {
        EXPECT_TRUE(name >= low && (high.empty() || name < high)) << c.pattern << " on " << name;
      }
    }
    EXPECT_EQ(turnedAway, c.filters) << c.pattern;
  }
}

// A match leads with one byte where the pattern starts with one character (in either case
// for a letter); not where a branch, a class or a repeat may start it, nor where the match
// is pinned to the name's start.
TEST(PatternRequirementTest, LeadsWithLiteral) {
  const struct {
    std::string pattern;
    bool literal;
  } cases[] = {
      {"gcc-1", true},   {"^gcc", false},      {"[Zz]zz", true},     {"-999\\.tar", true},
      {"\\.zip$", true}, {"(gcc)+", true},    {"(foo|bar)baz", false}, {"[xyz][0-9]", false},
      {"[0-9]{4}", false}, {"x*abc", false},  {"^$", false},       {"", false},
      {"[^a]b", false},   {"emacs|lynx", false}, {"[Zz][Yy]|[Zz]w", true}, {"(^|-)c", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LeadsWithLiteral(PatternRequirement(c.pattern)), c.literal) << c.pattern;
  }
  EXPECT_TRUE(LeadsWithLiteral(NoCaseRequirement("GCC-12")));
  EXPECT_TRUE(LeadsWithLiteral(NoCaseRequirement("-x")));
  // k and s fold beyond ASCII too: their matches lead with one of three bytes.
  EXPECT_FALSE(LeadsWithLiteral(NoCaseRequirement("kermit")));
  EXPECT_FALSE(LeadsWithLiteral(NoCaseRequirement("\xc3\xa9t\xc3\xa9")));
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
