/*
 * Holds the cheap tests on names against RE2, which is the reference for what a pattern matches. A
 * pattern becomes a NameRequirement, and from that come several ways to narrow a search: Satisfies
 * for one name, PinnedRange for sorted bounds, RunScanner and RunProbe for a text of many names.
 * The rule checked is one-sided: a name that matches must not be lost, while one let through in
 * vain is allowed. Added checks that something is turned away catch a filter that lets everything
 * pass.
 */
#include "wellhead/name_filter.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Chosen to sit close to the patterns below, as hits and as near misses. One name, with a lone
// 0xEF byte, is not valid UTF-8.
const std::vector<std::string> kNames = {
    "gcc-2.5.8.tar.gz", "GCC-notes", "emacs-19.34.tar.gz", "README", "readme.txt", "ab", "b",
    "foobaz7", "barbaz", "xbarbaz12", "perl-5.004_04.tar.gz", "a1234567.tar", "1234567.tar",
    "x11r6", "Makefile", "k", "KELVIN", "s.c", "it's", "caf\xc3\xa9", "caf\xc3\x89.txt",
    "na\xefve", "[brackets]", "a{2}b", "back\\slash", "tab-\x7f", "...", "-", "^caret$",
    "zzz", "word boundary", "under_score", "UPPER.TXT", "mixed-Case-123"};

// Each pattern's requirement holds for every name RE2 matches (never asks more than the
// pattern), and the ones with something to look for turn names away.
TEST(NameFilterTest, RequirementHoldsForEveryMatch) {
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
      // Noted before the RE2 check, because a name that is rightly turned away is one RE2 does not
      // match, and the next line would skip it.
      turnedAway = turnedAway || !holds;
      // A name RE2 does not match may hold the requirement or fail it; neither is an error.
      if (!RE2::PartialMatch(name, re)) continue;
      EXPECT_TRUE(holds) << c.pattern << " on " << name;
      if (pinned) {
        // Low is inside the range and high is outside it. An empty high means there is no upper
        // bound.
        EXPECT_TRUE(name >= low && (high.empty() || name < high)) << c.pattern << " on " << name;
      }
    }
    EXPECT_EQ(turnedAway, c.filters) << c.pattern;
  }
}

// Forms the reading does not follow require nothing rather than something wrong.
TEST(NameFilterTest, UnknownFormsRequireNothing) {
  for (std::string pattern : {"a\\x41b", "a\\nb", "\\pN", "a{,3}", "a{x}", "[[:alpha]x]", "[\\x41]"}) {
    // An empty clause list is the safe answer for a form that is not followed, since then no name
    // is turned away before RE2 sees it.
    EXPECT_TRUE(PatternRequirement(pattern).clauses.empty()) << pattern;
  }
}

// High is the first text past the range. For ^gcc-1234 the last byte goes up by one, to gcc-1235.
// For ^README$ it is README plus a zero byte, which leaves room for README alone. For ^ab[xc] the
// bounds come from the lowest and highest byte of the class, c and x, so abd is inside the range
// too although the pattern does not match it.
TEST(NameFilterTest, PinnedRanges) {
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
  // Without ^ a match can begin anywhere in a name, so sorted order gives no bounds. One
  // alternative without ^ is enough to lose them, as in the next line.
  EXPECT_FALSE(PinnedRange(PatternRequirement("gcc"), low, high));
  EXPECT_FALSE(PinnedRange(PatternRequirement("^a|b"), low, high));
}

// Encodes one code point from 0x80 up; ASCII would wrongly come out as two bytes, so callers must
// not pass it. For example 0xE9 gives 0xC0 | 3 = 0xC3 and then 0x80 | 0x29 = 0xA9.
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
TEST(NameFilterTest, NoCaseFoldsAsRe2Does) {
  std::string beyond;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    // Surrogates have no valid UTF-8 form.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    beyond += Utf8(c) + "\n";
  }
  RE2::Options options = PatternOptions();
  // Without this, characters such as ( and . would be read as pattern syntax instead of as
  // themselves.
  options.set_literal(true);
  options.set_case_sensitive(false);
  for (char c = ' '; c <= '~'; ++c) {
    RE2 re(std::string(1, c), options);
    // The text holds no printable ASCII at all, so a match can come only from case folding to a
    // character beyond it.
    bool foldsBeyond = RE2::PartialMatch(beyond, re);
    char lower = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(foldsBeyond, lower == 'k' || lower == 's') << c;
  }
  NameRequirement requirement = NoCaseRequirement("ReadMe.TXT");
  EXPECT_TRUE(Satisfies(requirement, "README.txt"));
  EXPECT_TRUE(Satisfies(requirement, "old-readme.txt"));
  EXPECT_FALSE(Satisfies(requirement, "readme.tx"));
  // The first letter is the Kelvin sign U+212A, which RE2 folds to k; a requirement that asked for
  // k or K would lose this name. The literal is split because the E would otherwise be read as
  // part of the hex escape.
  EXPECT_TRUE(Satisfies(NoCaseRequirement("kelvin"), "\xe2\x84\xaa" "ELVIN"));
  // The two forms of the accented letter differ in their second byte, 0xA9 against 0x89, so that
  // byte cannot be required as written.
  EXPECT_TRUE(Satisfies(NoCaseRequirement("caf\xc3\xa9"), "CAF\xc3\x89"));
}

// The scan over a name list passes at least every name that holds the requirement.
TEST(NameFilterTest, ScannerPassesEveryNameThatHolds) {
  // The leading newline gives the first name a line end on both sides like the others. Its start
  // is therefore 1, and the second name, after 16 bytes and a newline, starts at 18.
  std::string names = "\n";
  std::vector<uint32_t> starts;
  uint64_t counts[256] = {};
  for (const std::string& name : kNames) {
    starts.push_back(uint32_t(names.size()));
    names += name + "\n";
  }
  // One start more than there are names, so that the end of the last name can be found like the
  // others.
  starts.push_back(uint32_t(names.size()));
  for (unsigned char c : names) ++counts[c];
  for (std::string pattern : {"gcc", "[0-9]{7}\\.tar", "(foo|bar)baz[0-9]", "^README$|^readme",
                              "emacs|vi|xv", "\\.tar(\\.gz)?$", "^b$", "b[^x]b"}) {
    NameRequirement requirement = PatternRequirement(pattern);
    RunScanner scanner;
    // Build can decline a requirement, and then there is no scan to check for that pattern.
    if (!scanner.Build(requirement, counts)) continue;
    std::vector<uint32_t> passed;
    // In two parts, so that a scan that starts mid-list is checked too.
    scanner.Passing(names, starts, 0, 7, passed);
    // Adds to what the first part found, with indexes that still count from the start of the whole
    // list.
    scanner.Passing(names, starts, 7, kNames.size(), passed);
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      bool in = std::find(passed.begin(), passed.end(), uint32_t(i)) != passed.end();
      if (Satisfies(requirement, kNames[i])) {
        EXPECT_TRUE(in) << pattern << " on " << kNames[i];
      }
    }
    EXPECT_LT(passed.size(), kNames.size()) << pattern;
  }
}

}  // namespace

namespace {

// A probe passes every place a run starts, 32 bytes at a time as byte by byte, up to the
// text's last byte.
TEST(NameFilterTest, ProbePassesEveryStart) {
  std::string text = "\n";
  for (int i = 0; i < 300; ++i) {
    text += 'n';
    // The multiplication scatters the numbers, so neighbouring lines share few digits: the first
    // lines are n0-x, n7919.tar and n5831.tar.
    text += std::to_string(i * 7919 % 10007);
    text += i % 3 ? ".tar\n" : "-x\n";
  }
  uint64_t counts[256] = {};
  for (unsigned char c : text) ++counts[c];
  for (std::string pattern : {"[0-9]{3}\\.tar", "^n1", "x$", "(0|1)-x", "9"}) {
    NameRequirement requirement = PatternRequirement(pattern);
    // The next line takes the first run of the first clause, which must exist.
    ASSERT_FALSE(requirement.clauses.empty()) << pattern;
    const ByteRun& run = requirement.clauses[0][0];
    RunProbe probe(run, counts);
    for (bool wide : {true, false}) {
      std::vector<uint32_t> starts;
      probe.Starts(text, 0, 100, starts, wide);
      // A run may start before 100 and end after it, and one of the two calls still has to report
      // it. Both add to the same list, which must stay in rising order for the binary search
      // below.
      probe.Starts(text, 100, text.size(), starts, wide);
      // Finds the true starts byte by byte. The bound keeps the last bytes of the run inside the
      // text.
      for (std::size_t at = 0; at + run.size() <= text.size(); ++at) {
        std::size_t k = 0;
        while (k < run.size() && run[k].test(static_cast<unsigned char>(text[at + k]))) ++k;
        if (k == run.size()) {
          EXPECT_TRUE(std::binary_search(starts.begin(), starts.end(), uint32_t(at))) << pattern << " at " << at;
        }
      }
      // Extra places are allowed, but a probe that reported a quarter of the text or more would
      // not narrow anything.
      EXPECT_LT(starts.size(), text.size() / 4) << pattern;
    }
  }
}

}  // namespace
