#pragma once
// The scan for one substring or regular expression over the sorted name list: the range a
// pinned pattern narrows it to, the quick pass that leaves the names worth RE2, then RE2
// (or a substring search) over those. Any stretch of names can be scanned on its own, and
// gives the same names as that stretch of a scan of the whole, so a scan can be cut into
// parts for several threads (scan_pool.h).
#include <re2/re2.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wellhead/literal_search.h"
#include "wellhead/run_scanner.h"

// The names as the index holds them: "\n", then each name followed by "\n"; name i starts
// at starts[i], and starts[count] is the end.
struct NameLines {
  std::string_view text;
  const uint32_t* starts = nullptr;
  std::size_t count = 0;
  const uint64_t* byteCounts = nullptr;  // 256 of them: how often each byte occurs in text

  std::string_view Name(std::size_t i) const {
    return text.substr(starts[i], starts[i + 1] - starts[i] - 1);
  }
  // The name whose line holds text position `pos`.
  std::size_t NameAt(std::size_t pos) const;
  // The first name not below `key`.
  std::size_t FirstAtLeast(std::string_view key) const;
};

// How the names are narrowed down for RE2, after the range a pinned pattern allows.
enum class QuickPass : char {
  // The probes where the processor has AVX2; without, the shift-and pass, but only where a
  // match does not lead with one byte (RE2 alone is faster there).
  Chosen,
  None,      // RE2 alone
  ShiftAnd,  // the shift-and pass over every name, never the probes
  Probes,    // the probes where the processor has AVX2, then the shift-and pass over what they leave
};

struct ScanSettings {
  int64_t regexMemory = 8 << 20;
  bool prefilter = true;  // off: RE2 over every name, not even the pinned range
  QuickPass pass = QuickPass::Chosen;
};

class NameScan {
 public:
  // A literal, with regard to letter case or without; or a regular expression.
  enum class Kind { Substring, SubstringNoCase, Regex };
  NameScan(const NameLines& lines, Kind kind, std::string_view target, const ScanSettings& settings);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // The names the scan can find anything in: [first, last).
  std::size_t first() const { return first_; }
  std::size_t last() const { return last_; }

  enum class End { Done, Enough, Cut };
  // Calls take(i) for every name i of [a, b) that matches, in order, until it returns false
  // (Enough); Cut when overtime() said so first (it is asked after each stretch of names).
  // Thread-safe.
  End Names(std::size_t a, std::size_t b, const std::function<bool()>& overtime,
            const std::function<bool(std::size_t)>& take) const;

 private:
  End Literal(std::size_t a, std::size_t b, const std::function<bool()>& overtime,
              const std::function<bool(std::size_t)>& take) const;
  // RE2 over every name of [a, b); false once take said no more.
  bool Plain(std::size_t a, std::size_t b, const std::function<bool(std::size_t)>& take) const;

  NameLines lines_;
  Kind kind_;
  std::string target_;
  std::string error_;
  std::unique_ptr<RE2> re_;
  std::unique_ptr<LiteralSearch> literal_;
  std::size_t first_ = 0, last_ = 0;
  RunScanner scanner_;
  bool filtering_ = false;
  std::vector<RunProbe> probes_;
};
