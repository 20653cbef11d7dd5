// The scans of wellhead's name index in one process, without the network: the names of
// bench/wellhead.py's generator ("<stem>-<n>.tar.gz" and README, at most 100 hits a query),
// each pattern of its set timed with RE2 over every name, RE2 alone over the range a pinned
// pattern allows, the quick pass read byte by byte (shift-and, as without AVX2), the 32-byte
// probes before it where the processor has AVX2, and as the server chooses with the scan
// shared out to a pool of threads; and which way a processor without AVX2 is given. Rounds alternate the ways; medians and spread
// (slowest / fastest), each way's ratio to RE2 alone; the hits compared between the ways.
//
//   wellhead_scan_bench [--names N] [--rounds R] [--threads T] [--only TEXT]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wellhead/name_index.h"
#include "wellhead/scan_pool.h"

namespace {

const char* kStems[] = {"alpha", "beta", "gamma", "delta", "emacs", "gcc", "perl", "tcl", "xv", "lynx",
                        "elm", "pine", "gopher", "wais", "archie", "kermit", "zmodem", "unzip", "gzip", "tex"};

struct Pattern {
  MatchType type;
  const char* target;
};

// bench/wellhead.py's PATTERNS, every kind.
const Pattern kPatterns[] = {
    {MatchType::Regex, "gcc-1234"}, {MatchType::Regex, "zzz"}, {MatchType::Regex, "lynx-99"},
    {MatchType::Regex, "kermit-12345"}, {MatchType::Regex, "alpha-5"}, {MatchType::Substring, "emacs-77"},
    {MatchType::Substring, "nothing-here"}, {MatchType::Regex, "^README$"},
    {MatchType::Regex, "^gcc-1234[0-9]*\\.tar\\.gz$"}, {MatchType::Regex, "^perl-"},
    {MatchType::Regex, "-999\\.tar\\.gz$"}, {MatchType::Regex, "^z"},
    {MatchType::Regex, "^tex-1.*9\\.tar\\.gz$"}, {MatchType::Regex, "\\.zip$"},
    {MatchType::Regex, "[0-9]{4}[a-z]{2}"}, {MatchType::Regex, "[0-9]{7}"}, {MatchType::Regex, "[xyz][0-9]"},
    {MatchType::Regex, "[a-c]{2}[0-9]"}, {MatchType::Regex, "[0-9]{3}[^0-9.]"},
    {MatchType::Regex, "[g-k][0-9]+[a-f]"}, {MatchType::Regex, "[0-9][0-9][0-9][0-9][0-9][0-9]"},
    {MatchType::Regex, "(foo|bar)baz[0-9]"}, {MatchType::Regex, "(gcc|perl)-12"},
    {MatchType::Regex, "^(xv|tcl)-[0-9]+\\.tar"}, {MatchType::Regex, "emacs|lynx"},
    {MatchType::Regex, "(alpha|beta|gamma)-9{3}"}, {MatchType::Regex, "(zmodem|kermit)-.*0\\.tar"},
    {MatchType::Regex, "(qq|ww|jj)[0-9]"}, {MatchType::SubstringNoCase, "GCC-12"},
    {MatchType::SubstringNoCase, "readme"}, {MatchType::SubstringNoCase, "Emacs-7"},
    {MatchType::SubstringNoCase, "ZZZ"}, {MatchType::Regex, "^[Pp][Ee][Rr][Ll]-1[0-9]*\\.[Tt][Aa][Rr]"},
    {MatchType::Regex, "[Zz][Zz][Zz]"}, {MatchType::Regex, "[Ee][Ll][MmNn]-4"},
};

struct Way {
  const char* name;
  bool prefilter;
  QuickPass pass;
  bool pooled;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t names = 1000000;
  int rounds = 7;
  unsigned threads = 8;
  const char* only = "";  // the patterns whose text holds this
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--names")) names = std::strtoull(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--threads")) threads = unsigned(std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: wellhead_scan_bench [--names N] [--rounds R] [--threads T] [--only TEXT]\n");
      return 64;
    }
  }
  NameIndexBuilder builder;
  builder.Source(1, "ftp.bench.test");
  std::size_t dirs = std::max<std::size_t>(1, names / 1000);
  for (std::size_t d = 0; d < dirs; ++d) {
    char path[32];
    std::snprintf(path, sizeof path, "/pub/dir%04zu", d);
    builder.Directory(int64_t(d + 1), 1, path);
    builder.Entry(int64_t(d + 1), "README", 100, 0100644, 0);
    for (std::size_t i = d * 1000 + 1; i < d * 1000 + 1000; ++i) {
      std::string name = std::string(kStems[i % 20]) + "-" + std::to_string(i) + ".tar.gz";
      builder.Entry(int64_t(d + 1), name, int64_t(i), 0100644, 0);
    }
  }
  NameIndex index;
  std::string error;
  if (!builder.Build(index, error)) {
    std::fprintf(stderr, "wellhead_scan_bench: %s\n", error.c_str());
    return 1;
  }
  ScanPool pool(threads > 0 ? threads - 1 : 0);
  const Way ways[] = {{"RE2, every name", false, QuickPass::None, false},
                      {"RE2 alone", true, QuickPass::None, false},
                      {"shift-and", true, QuickPass::ShiftAnd, false},
                      {"probes", true, QuickPass::Probes, false},
                      {"chosen, pool", true, QuickPass::Chosen, true}};
  constexpr std::size_t kWays = sizeof ways / sizeof ways[0];
  std::printf("%zu names, %zu entries; %d alternated rounds; pool of %u threads; AVX2 %s\n",
              index.nameCount(), index.entryCount(), rounds, threads, RunProbe::Wide() ? "yes" : "no");
  std::printf("%-44s", "pattern (median ms, spread)");
  for (const Way& w : ways) std::printf(" %20s", w.name);
  std::printf("   ratios to RE2 alone (over the pinned range)\n");
  int differing = 0;
  double total[3] = {};  // RE2 alone, shift-and, the choice made without AVX2
  for (const Pattern& p : kPatterns) {
    if (!std::strstr(p.target, only)) continue;
    std::vector<double> ms[kWays];
    std::vector<const IndexedEntry*> first;
    for (int r = 0; r < rounds; ++r) {
      for (std::size_t k = 0; k < kWays; ++k) {
        std::size_t w = (k + std::size_t(r)) % kWays;
        MatchLimits limits;
        limits.prefilter = ways[w].prefilter;
        limits.pass = ways[w].pass;
        limits.pool = ways[w].pooled ? &pool : nullptr;
        limits.work = std::chrono::milliseconds(60000);
        std::vector<MatchHit> hits;
        auto start = std::chrono::steady_clock::now();
        index.Find(p.type, p.target, 0, 100, limits, hits);
        ms[w].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        std::vector<const IndexedEntry*> got;
        for (const MatchHit& h : hits) got.push_back(h.entry);
        if (r == 0 && k == 0) first = got;
        else if (got != first) ++differing;
      }
    }
    char label[64];
    std::snprintf(label, sizeof label, "%c %s", char(p.type), p.target);
    std::printf("%-44s", label);
    for (std::size_t w = 0; w < kWays; ++w) {
      double lo = *std::min_element(ms[w].begin(), ms[w].end());
      double hi = *std::max_element(ms[w].begin(), ms[w].end());
      std::printf(" %12.3f (%5.2f)", Median(ms[w]), lo > 0 ? hi / lo : 0.0);
    }
    double plain = Median(ms[1]);
    std::printf("  ");
    for (std::size_t w = 2; w < kWays; ++w) std::printf(" x%.2f", plain > 0 ? Median(ms[w]) / plain : 0.0);
    // What a processor without AVX2 is given: RE2 alone where a match leads with one byte.
    NameRequirement requirement = p.type == MatchType::Regex ? PatternRequirement(p.target)
                                  : p.type == MatchType::SubstringNoCase ? NoCaseRequirement(p.target)
                                                                         : NameRequirement{};
    bool shiftAnd = p.type != MatchType::Substring && !LeadsWithLiteral(requirement);
    bool faster = shiftAnd == (Median(ms[2]) < plain);
    std::printf("   no AVX2: %s%s\n", p.type == MatchType::Substring ? "memmem" : shiftAnd ? "shift-and" : "RE2",
                p.type == MatchType::Substring || faster ? "" : " (the slower)");
    total[0] += Median(ms[1]);
    total[1] += Median(ms[2]);
    total[2] += shiftAnd ? Median(ms[2]) : plain;
  }
  std::printf("the set's sum of medians without AVX2: RE2 alone %.2f ms, shift-and %.2f ms, as chosen %.2f ms\n",
              total[0], total[1], total[2]);
  std::printf("answers differing between the ways: %d\n", differing);
  return differing ? 1 : 0;
}
