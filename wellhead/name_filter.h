#pragma once
// What every name a pattern matches must contain, worked out from the pattern's text before
// RE2 runs, so that one cheap pass over the names leaves only the few worth the full
// regular expression. A requirement is only ever weaker than the pattern: where the pattern
// uses a form this reading does not follow, it asks less (or nothing), never more.
#include <re2/re2.h>

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Consecutive bytes of a name, each one of its set. A set holding the line end stands for
// the start or the end of the name (the names are held one a line).
using ByteSet = std::bitset<256>;
using ByteRun = std::vector<ByteSet>;

struct NameRequirement {
  // Every clause holds in each matching name: at least one of its runs occurs in
  // "\n" + name + "\n". No clauses: nothing is known.
  std::vector<std::vector<ByteRun>> clauses;
};

// The syntax the index compiles patterns in: POSIX, with the Perl classes and word
// boundaries, UTF-8, ^ and $ at each line's ends, never a line end matched.
RE2::Options PatternOptions();

// For a regular expression in that syntax, already accepted by RE2.
NameRequirement PatternRequirement(std::string_view pattern);

// For a literal matched without regard to case (RE2's simple case folding).
NameRequirement NoCaseRequirement(std::string_view literal);

// Whether the requirement holds for one name; the plain check the scan must agree with.
bool Satisfies(const NameRequirement& requirement, std::string_view name);

// The names a match pinned to the name's start can be: [low, high) in byte order, high empty
// for no bound. False when the requirement pins nothing.
bool PinnedRange(const NameRequirement& requirement, std::string& low, std::string& high);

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
  void Passing(std::string_view names, const std::vector<uint32_t>& lineStarts, std::size_t first,
               std::size_t last, std::vector<uint32_t>& out) const;
};

// Where one run may start in a text: a few of its positions (the first, the last and the
// rarest between), each tested against its set for 32 bytes at a time where the processor
// can (AVX2), else byte by byte. Passes every start of the run, and some others.
class RunProbe {
 public:
  RunProbe(const ByteRun& run, const uint64_t (&counts)[256]);

  // Whether the processor tests 32 bytes at a time; byte by byte is slower than RunScanner.
  static bool Wide();

  // The offsets in [from, to) of `text` where the run may start, appended to `out` in order.
  void Starts(std::string_view text, std::size_t from, std::size_t to, std::vector<uint32_t>& out,
              bool vectors = true) const;

 private:
  struct Position {
    std::size_t offset;
    ByteSet set;
    uint8_t low[16], high[16];  // 0x80 where some byte of the set has this low/high nibble
  };
  std::vector<Position> positions_;
};
