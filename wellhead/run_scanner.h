#pragma once
// The quick pass over the name list: which names may hold a requirement's runs, read with
// the shift-and method, and where a run may start, 32 bytes at a time.
#include <cstdint>
#include <string_view>
#include <vector>

#include "wellhead/pattern_requirement.h"

// One pass of bit-parallel matching of up to 64 run positions over a name list (the
// shift-and method): table[b] has the bit of every position whose set holds b.
struct RunScanner {
  uint64_t table[256] = {};
  uint64_t starts = 0;               // the first position of every run
  uint64_t ends = 0;                 // the last position of every run
  std::vector<uint64_t> clauseEnds;  // the last positions of each clause's runs
  std::vector<ByteRun> strongest;    // the runs of the clause that tells most apart

  // Keeps the clauses that tell most apart, by how often each byte occurs among the names
  // (`counts`), as long as their runs fit; false when none is worth a pass.
  bool Build(const NameRequirement& requirement, const uint64_t (&counts)[256]);

  // The lines [first, last) of `names` (each ends with "\n" and follows one; line i starts at
  // lineStarts[i]) that hold every clause kept, appended to `out`.
  void Passing(std::string_view names, const uint32_t* lineStarts, std::size_t first, std::size_t last,
               std::vector<uint32_t>& out) const;
};

// Where one run may start in a text: a few of its positions (the first, the last, the two
// sides of its first change of set, the rarest between), each tested against its set for 32
// bytes at a time where the processor can (AVX2), else byte by byte. Passes every start of
// the run, and some others.
class RunProbe {
 public:
  RunProbe(const ByteRun& run, const uint64_t (&counts)[256]);

  // Whether the processor tests 32 bytes at a time; byte by byte is slower than RunScanner.
  static bool Wide();

  // The offsets in [from, to) of `text` where the run may start, appended to `out` in order.
  void Starts(std::string_view text, std::size_t from, std::size_t to, std::vector<uint32_t>& out,
              bool vectors = true) const;

 private:
  static constexpr std::size_t kMostPositions = 4;
  struct Position {
    std::size_t offset;
    ByteSet set;
    uint8_t low[16], high[16];  // the groups of bytes that have this low/high nibble
  };
  std::vector<Position> positions_;
};
