#include "wellhead/name_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>
#include <tuple>

#include "wellhead/scan_pool.h"
#include "wellhead/tests/index_fixture.h"

namespace {

class NameIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store closes when SetUp returns, so the searches in the tests rely on what Load has
    // already taken into the index.
    IndexStore store;
    std::string error;
    ASSERT_TRUE(store.Open(tmp.path, true, error)) << error;
    // Stored before a.org on purpose for the order checks: results that list a.org first cannot
    // merely follow the order of insertion.
    ASSERT_TRUE(tmp.Put(store, "b.org", "/l",
                        {{"/pub", "gcc-2.5.8.tar.gz"}, {"/pub", "GCC-notes"}, {"/pub", "emacs-19.tar.gz"},
                         {"/old", "gcc-2.5.8.tar.gz"}, {"", "README"}, {"/pub/gnu", "readme.txt"}}));
    ASSERT_TRUE(tmp.Put(store, "a.org", "/m", {{"/mirror", "gcc-2.5.8.tar.gz"}, {"", "ab"}, {"", "b"}}));
    ASSERT_TRUE(index.Load(store, error)) << error;
  }
  // Returns each hit as host, directory, slash and name. The root directory is empty, so b in the
  // root of a.org reads a.org/b. A failed search is reported here, which lets the tests compare
  // lists alone.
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
  // Exact means the whole name; being the start of one is not enough.
  EXPECT_EQ(Find(MatchType::Exact, "gcc"), V{});
  EXPECT_EQ(Find(MatchType::Exact, "b"), V{"a.org/b"});
  EXPECT_EQ(Find(MatchType::Substring, "EAD"), V{"b.org/README"});
  EXPECT_EQ(Find(MatchType::SubstringNoCase, "ead"), (V{"b.org/README", "b.org/pub/gnu/readme.txt"}));
  EXPECT_EQ(Find(MatchType::Regex, "^[Gg][Cc][Cc]-n"), V{"b.org/pub/GCC-notes"});
  // Three entries of the gcc archive and one of emacs: entries are counted, not distinct names.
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

// Patterns that match the empty string, also at the buffer's two ends (before the first
// name's line start, after the last name's line end), find names or none, never a line past
// the last name; with and without the quick pass.
TEST_F(NameIndexTest, EmptyMatchesMapToNamesOrNone) {
  const std::size_t all = index.entryCount();
  const struct {
    const char* pattern;
    std::size_t hits;
  } cases[] = {
      {"^$", 0}, {"^\\n*$", 0}, {"\\n", 0}, {"^.?$", 1}, {"^$|^b$", 1}, {"$", all},
      {"^", all}, {"x*", all}, {"()", all}, {"\\b", all}, {"$^", 0}, {"^($|zz)", 0},
  };
  for (const auto& c : cases) {
    for (bool prefilter : {true, false}) {
      MatchLimits limits;
      limits.prefilter = prefilter;
      std::vector<MatchHit> hits;
      MatchOutcome outcome = index.Find(MatchType::Regex, c.pattern, 0, 100, limits, hits);
      EXPECT_TRUE(outcome.ok) << c.pattern;
      EXPECT_EQ(hits.size(), c.hits) << c.pattern << " prefilter " << prefilter;
      for (const MatchHit& h : hits) EXPECT_FALSE(h.name.empty()) << c.pattern;
    }
  }
  EXPECT_EQ(Find(MatchType::Regex, "^$|^b$"), V{"a.org/b"});
  EXPECT_EQ(Find(MatchType::Regex, "$", uint32_t(all - 1)), V{"b.org/pub/gnu/readme.txt"});
  EXPECT_EQ(Find(MatchType::Substring, ""), Find(MatchType::Regex, ""));
}

TEST_F(NameIndexTest, OffsetAndMaxCountEntries) {
  EXPECT_EQ(Find(MatchType::Exact, "gcc-2.5.8.tar.gz", 1, 1), V{"b.org/old/gcc-2.5.8.tar.gz"});
  // Four entries match, the emacs archive first and then gcc by host. Offset 2 passes over emacs
  // and a.org's gcc, which leaves the two of b.org although ten were allowed.
  EXPECT_EQ(Find(MatchType::Regex, "tar", 2, 10),
            (V{"b.org/old/gcc-2.5.8.tar.gz", "b.org/pub/gcc-2.5.8.tar.gz"}));
  EXPECT_EQ(Find(MatchType::Regex, ".", 0, 2).size(), 2u);
  // An offset past all nine entries gives an empty list and is still a successful search.
  EXPECT_EQ(Find(MatchType::Regex, ".", 100, 2), V{});
}

// An unclosed group, a repeat whose bounds are reversed, a class range that runs backwards and a
// backslash with nothing after it must each come back as a failed outcome.
TEST_F(NameIndexTest, BadPatternsAreRefused) {
  std::vector<MatchHit> hits;
  for (std::string pattern : {"(", "a{2,1}", "[z-a]", "x\\"}) {
    MatchOutcome outcome = index.Find(MatchType::Regex, pattern, 0, 10, MatchLimits{}, hits);
    EXPECT_FALSE(outcome.ok) << pattern;
  }
  MatchLimits small;
  small.regexMemory = 1 << 16;
  // Written out, the nested repeats are 100 * 100 * 100 = 1,000,000 copies of a, so the pattern
  // has to be refused and not run.
  MatchOutcome outcome = index.Find(MatchType::Regex, "((a{100}){100}){100}", 0, 10, small, hits);
  EXPECT_FALSE(outcome.ok);
}

}  // namespace

namespace {

// Names of many stems and numbers in two sources (one a mirror of some of the other's), and
// odd ones: enough names for the quick pass to be judged, and dropped for the patterns it
// lets through, and for a scan to be cut into many parts.
void LoadMixedIndex(NameIndex& index) {
  TempIndex tmp;
  IndexStore store;
  std::string error;
  ASSERT_TRUE(store.Open(tmp.path, true, error)) << error;
  const char* stems[] = {"alpha", "Beta", "gcc", "perl", "x11", "emacs", "tex", "k", "s"};
  std::vector<TestEntry> a, b;
  for (int i = 1; i < 12000; ++i) {
    std::string name = std::string(stems[i % 9]) + "-" + std::to_string(i * 37 % 100003) +
                       (i % 3 ? ".tar.gz" : i % 2 ? ".ZIP" : "");
    a.push_back({"/pub/" + std::to_string(i % 7), name});
    if (i % 5 == 0) b.push_back({"/mirror", name});
  }
  for (std::string odd : {"README", "readme.txt", "1234567.tar", "a1234567.tar", "foobaz7",
                          "xbarbaz12", "caf\xc3\xa9", "CAF\xc3\x89", "\xe2\x84\xaa" "ELVIN",
                          "kelvin", "[x]", "a.b", "-"}) {
    a.push_back({"/odd", odd});
  }
  ASSERT_TRUE(tmp.Put(store, "b.org", "/l", a));
  ASSERT_TRUE(tmp.Put(store, "a.org", "/m", b));
  ASSERT_TRUE(index.Load(store, error)) << error;
}

struct Case {
  MatchType type;
  std::string target;
};

// Patterns with and without literals, pinned, alternated, case-blind, many hits and none.
const Case kMixedCases[] = {
    {MatchType::Regex, "[0-9]{7}\\.tar"},
    {MatchType::Regex, "^[a-f][a-z]+-[0-9]+7\\."},
    {MatchType::Regex, "(foo|bar)baz[0-9]"},
    {MatchType::Regex, "^gcc-1[0-9]*\\.tar\\.gz$"},
    {MatchType::Regex, "^README$"},
    {MatchType::Regex, "perl-.*99\\.tar\\.gz$"},
    {MatchType::Regex, "\\.tar\\.gz$"},
    {MatchType::Regex, "^(alpha|Beta)-[0-9]+$"},
    {MatchType::Regex, "x11|emacs-9"},
    {MatchType::Regex, "-[0-9]{5}\\.ZIP$"},
    {MatchType::Regex, "^[ks]-"},
    {MatchType::Regex, "caf."},
    {MatchType::Regex, "\\[x\\]|^-$"},
    {MatchType::Regex, "zzz"},
    {MatchType::Regex, "^gcc-9999999"},
    {MatchType::Regex, "[^a-z.]ZIP"},
    {MatchType::Regex, "."},
    {MatchType::SubstringNoCase, "beta-1"},
    {MatchType::SubstringNoCase, "KELVIN"},
    {MatchType::SubstringNoCase, "caf\xc3\xa9"},
    {MatchType::SubstringNoCase, ".zip"},
    {MatchType::SubstringNoCase, "nothing-like-it"},
    {MatchType::Substring, "gcc-1"},
    {MatchType::Substring, ".tar.gz"},
    {MatchType::Substring, "9.ZIP"},
    {MatchType::Substring, "\xc3\xa9"},
    {MatchType::Substring, "nothing-like-it"},
};

std::vector<std::string> Texts(const std::vector<MatchHit>& hits) {
  std::vector<std::string> out;
  for (const MatchHit& h : hits)
    out.push_back(std::string(h.host) + std::string(h.directory) + "/" + std::string(h.name));
  return out;
}

// The quick pass before RE2 changes nothing: the same hits in the same order as RE2 over
// every name, for patterns with and without literals, pinned, alternated, case-blind, and
// ones that match nothing.
TEST(NameIndexPrefilterTest, SameHitsAsAPlainScan) {
  NameIndex index;
  LoadMixedIndex(index);
  ASSERT_GT(index.nameCount(), 0u);

  auto find = [&](const Case& c, bool prefilter, uint32_t offset, uint32_t max,
                  QuickPass pass = QuickPass::Chosen) {
    MatchLimits limits;
    limits.prefilter = prefilter;
    limits.pass = pass;
    std::vector<MatchHit> hits;
    MatchOutcome outcome = index.Find(c.type, c.target, offset, max, limits, hits);
    EXPECT_TRUE(outcome.ok && !outcome.cut) << c.target;
    return Texts(hits);
  };
  for (const Case& c : kMixedCases) {
    std::vector<std::string> plain = find(c, false, 0, 100000);
    for (QuickPass pass : {QuickPass::Chosen, QuickPass::None, QuickPass::ShiftAnd, QuickPass::Probes}) {
      EXPECT_EQ(find(c, true, 0, 100000, pass), plain) << c.target << " pass " << int(pass);
    }
    EXPECT_EQ(find(c, true, 7, 5), find(c, false, 7, 5)) << c.target;
  }
}

MatchLimits Shared(ScanPool* pool, std::size_t aloneBytes, std::size_t partBytes) {
  MatchLimits limits;
  limits.pool = pool;
  limits.shareBytes = 0;
  limits.aloneBytes = aloneBytes;
  limits.partBytes = partBytes;
  return limits;
}

// A scan shared out to a pool answers as one thread does: the same hits in the same order,
// with the same offset and count (also where they fall inside one name's entries), however
// the names are cut into parts; and one the work limit ends is cut there too.
TEST(NameIndexPoolTest, SharedScansAnswerAsOneThread) {
  NameIndex index;
  LoadMixedIndex(index);
  ScanPool pool(3);
  const struct {
    std::size_t alone, part;
  } cuts[] = {{0, 200}, {100, 3000}, {5000, 40000}};
  const struct {
    uint32_t offset, max;
  } windows[] = {{0, 100000}, {0, 1}, {1, 1}, {7, 5}, {3, 2}, {150, 20}, {0, 100}, {9000, 5}};
  auto find = [&](const Case& c, uint32_t offset, uint32_t max, const MatchLimits& limits) {
    std::vector<MatchHit> hits;
    MatchOutcome outcome = index.Find(c.type, c.target, offset, max, limits, hits);
    EXPECT_TRUE(outcome.ok && !outcome.cut) << c.target;
    return Texts(hits);
  };
  for (const Case& c : kMixedCases) {
    for (const auto& w : windows) {
      std::vector<std::string> alone = find(c, w.offset, w.max, MatchLimits{});
      for (const auto& cut : cuts) {
        EXPECT_EQ(find(c, w.offset, w.max, Shared(&pool, cut.alone, cut.part)), alone)
            << c.target << " offset " << w.offset << " max " << w.max << " parts of " << cut.part;
      }
    }
  }
  MatchLimits late = Shared(&pool, 0, 200);
  late.work = std::chrono::milliseconds(-1);
  std::vector<MatchHit> hits;
  MatchOutcome outcome = index.Find(MatchType::Regex, "zzz", 0, 100, late, hits);
  EXPECT_TRUE(outcome.ok && outcome.cut);
  EXPECT_TRUE(hits.empty());
}

// Several threads share one pool at once, each getting its own answer.
TEST(NameIndexPoolTest, ScansFromSeveralThreadsAtOnce) {
  NameIndex index;
  LoadMixedIndex(index);
  std::vector<std::vector<std::string>> expected;
  for (const Case& c : kMixedCases) {
    std::vector<MatchHit> hits;
    index.Find(c.type, c.target, 0, 100000, MatchLimits{}, hits);
    expected.push_back(Texts(hits));
  }
  ScanPool pool(2);
  std::atomic<int> wrong{0};
  std::vector<std::thread> askers;
  for (int t = 0; t < 4; ++t) {
    askers.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (std::size_t k = t; k < std::size(kMixedCases); k += 2) {
          std::vector<MatchHit> hits;
          index.Find(kMixedCases[k].type, kMixedCases[k].target, 0, 100000, Shared(&pool, 0, 500), hits);
          if (Texts(hits) != expected[k]) ++wrong;
        }
      }
    });
  }
  for (std::thread& t : askers) t.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace

namespace {

// The load sorts names eight bytes at a time: names that share 8 or 16 bytes, that end where
// a step ends, that are the start of another, and one name in many places, come out in the
// order of a plain sort (by name, then host, then directory).
TEST(NameIndexOrder, NamesSharingLongStartsAreInOrder) {
  TempIndex tmp;
  IndexStore store;
  std::string error;
  ASSERT_TRUE(store.Open(tmp.path, true, error)) << error;
  std::vector<std::string> names = {
      "abcdefgh", "abcdefghi", "abcdefgh0", "abcdefg", "abcdefghabcdefgh", "abcdefghabcdefgh~",
      "abcdefghabcdefg", "abcdefghabcdefgi", "b", "abcdefghabcdefghabcdefgh", "\xc3\xa9t\xc3\xa9", "\xe2\x82\xac", "~",
      "abcdefgh abcdefgh", "same", "abcdefghZ"};
  std::vector<TestEntry> first, second;
  for (const std::string& n : names) first.push_back({"/z", n});
  for (const std::string& n : names) second.push_back({"/a", n});
  ASSERT_TRUE(tmp.Put(store, "m.org", "/1", first));
  ASSERT_TRUE(tmp.Put(store, "k.org", "/2", second));
  ASSERT_TRUE(tmp.Put(store, "m.org", "/3", {{"/b", "same"}, {"/a/b", "same"}}));
  NameIndex index;
  ASSERT_TRUE(index.Load(store, error)) << error;
  std::vector<MatchHit> hits;
  ASSERT_TRUE(index.Find(MatchType::Regex, ".", 0, 1000, MatchLimits{}, hits).ok);
  std::vector<std::tuple<std::string, std::string, std::string>> got, expected;
  for (const MatchHit& h : hits) got.emplace_back(h.name, h.host, h.directory);
  for (const std::string& n : names) {
    expected.emplace_back(n, "k.org", "/a");
    expected.emplace_back(n, "m.org", "/z");
  }
  expected.emplace_back("same", "m.org", "/a/b");
  expected.emplace_back("same", "m.org", "/b");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(index.nameCount(), names.size());
}

using Row = std::tuple<std::string, std::string, std::string, int64_t>;  // name, host, directory, size

std::vector<Row> EveryEntry(const NameIndex& index) {
  std::vector<MatchHit> hits;
  MatchLimits limits;
  limits.work = std::chrono::minutes(5);
  EXPECT_TRUE(index.Find(MatchType::Regex, ".", 0, 1000000, limits, hits).ok);
  std::vector<Row> rows;
  for (const MatchHit& h : hits)
    rows.emplace_back(std::string(h.name), std::string(h.host), std::string(h.directory), h.entry->size);
  return rows;
}

// Enough rows that the sort deals them out to several threads (by ranges of their first eight
// bytes): names that share those bytes, and one name in many directories of two hosts, must
// come out as one sort of them all would put them; the index read from the store (two
// passes, each entry put straight into its place) the same as one built from rows handed over.
TEST(NameIndexOrder, ManyRowsComeOutInOrderFromTheStoreAndFromRows) {
  std::vector<TestEntry> a, b;
  for (int i = 0; i < 80000; ++i) {
    std::string name = i % 3 == 0 ? "abcdefgh" + std::to_string(i % 997)   // a shared start
                       : i % 3 == 1 ? "x" + std::to_string(i * 7919 % 100003)
                                    : "common";                            // one name, many places
    std::string dir = "/d" + std::to_string(i % 3 == 2 ? i : i % 41);
    (i % 2 ? a : b).push_back({dir, name, int64_t(i)});
  }
  TempIndex tmp;
  IndexStore store;
  std::string error;
  ASSERT_TRUE(store.Open(tmp.path, true, error)) << error;
  ASSERT_TRUE(tmp.Put(store, "m.org", "/1", a));
  ASSERT_TRUE(tmp.Put(store, "k.org", "/2", b));
  NameIndex loaded, built;
  ASSERT_TRUE(loaded.Load(store, error)) << error;
  NameIndexBuilder builder;
  builder.Source(1, "m.org");
  builder.Source(2, "k.org");
  for (int d = 0; d < 80000; ++d) {
    builder.Directory(1000000 + d, 1, "/d" + std::to_string(d));
    builder.Directory(2000000 + d, 2, "/d" + std::to_string(d));
  }
  for (const auto& [rows, base] : {std::pair{&a, 1000000}, std::pair{&b, 2000000}}) {
    for (const TestEntry& e : *rows)
      builder.Entry(base + std::stoi(e.directory.substr(2)), e.name, e.size, e.mode, e.modified);
  }
  ASSERT_TRUE(builder.Build(built, error)) << error;

  std::vector<Row> expected;
  for (const TestEntry& e : a) expected.emplace_back(e.name, "m.org", e.directory, e.size);
  for (const TestEntry& e : b) expected.emplace_back(e.name, "k.org", e.directory, e.size);
  // Each name once in a directory: name, host and directory order the entries fully.
  std::sort(expected.begin(), expected.end());
  std::vector<Row> fromStore = EveryEntry(loaded), fromRows = EveryEntry(built);
  ASSERT_EQ(fromStore.size(), expected.size());
  EXPECT_TRUE(fromStore == expected);
  EXPECT_TRUE(fromRows == expected);
  EXPECT_EQ(loaded.nameCount(), built.nameCount());
}

}  // namespace
