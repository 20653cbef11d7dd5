#include "wellhead/run_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "wellhead/tests/name_samples.h"

namespace {

// The scan over a name list passes at least every name that holds the requirement.
TEST(RunScannerTest, ScannerPassesEveryNameThatHolds) {
  std::string names = "\n";
  std::vector<uint32_t> starts;
  uint64_t counts[256] = {};
  for (const std::string& name : kNames) {
    starts.push_back(uint32_t(names.size()));
    names += name + "\n";
  }
  starts.push_back(uint32_t(names.size()));
  for (unsigned char c : names) ++counts[c];
  for (std::string pattern : {"gcc", "[0-9]{7}\\.tar", "(foo|bar)baz[0-9]", "^README$|^readme",
                              "emacs|vi|xv", "\\.tar(\\.gz)?$", "^b$", "b[^x]b"}) {
    NameRequirement requirement = PatternRequirement(pattern);
    RunScanner scanner;
    if (!scanner.Build(requirement, counts)) continue;
    std::vector<uint32_t> passed;
    // In two parts, so that a scan that starts mid-list is checked too.
    scanner.Passing(names, starts.data(), 0, 7, passed);
    scanner.Passing(names, starts.data(), 7, kNames.size(), passed);
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      bool in = std::find(passed.begin(), passed.end(), uint32_t(i)) != passed.end();
      if (Satisfies(requirement, kNames[i])) {
        EXPECT_TRUE(in) << pattern << " on " << kNames[i];
      }
    }
    EXPECT_LT(passed.size(), kNames.size()) << pattern;
  }
}

// A probe passes every place a run starts, 32 bytes at a time as byte by byte, up to the
// text's last byte, and turns most places away.
TEST(RunScannerTest, ProbePassesEveryStart) {
  std::string text = "\n";
  for (int i = 0; i < 300; ++i) {
    text += 'n';
    text += std::to_string(i * 7919 % 10007);
    text += i % 3 ? ".tar\n" : "-x\n";
    // Odd bytes too, for the sets whose nibbles fall in many groups.
    if (i == 100) text += "\x01\x12#4EVgx1\n\xc3\xa9" "1\n\xc5\xb8" "1\n";
  }
  uint64_t counts[256] = {};
  for (unsigned char c : text) ++counts[c];
  // Sets of one byte, ranges, a line end, a negated class (most bytes), and one with more
  // groups of nibbles than the vectors hold.
  for (std::string pattern : {"[0-9]{3}\\.tar", "^n1", "x$", "(0|1)-x", "9", "[0-9]{3}[^0-9.]",
                              "[a-z][^a-z]", "[^\x01\x12#4EVgx]1"}) {
    NameRequirement requirement = PatternRequirement(pattern);
    ASSERT_FALSE(requirement.clauses.empty()) << pattern;
    ByteRun run;
    for (const auto& clause : requirement.clauses) {
      if (clause[0].size() > run.size()) run = clause[0];
    }
    RunProbe probe(run, counts);
    for (bool wide : {true, false}) {
      std::vector<uint32_t> starts;
      probe.Starts(text, 0, 100, starts, wide);
      probe.Starts(text, 100, text.size(), starts, wide);
      for (std::size_t at = 0; at + run.size() <= text.size(); ++at) {
        std::size_t k = 0;
        while (k < run.size() && run[k].test(static_cast<unsigned char>(text[at + k]))) ++k;
        if (k == run.size()) {
          EXPECT_TRUE(std::binary_search(starts.begin(), starts.end(), uint32_t(at))) << pattern << " at " << at;
        }
      }
      EXPECT_LT(starts.size(), text.size() / 4) << pattern;
    }
  }
}

}  // namespace
