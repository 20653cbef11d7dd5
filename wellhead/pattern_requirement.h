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
  // The bytes a match may start with, the line end for one pinned to the name's start
  // (every byte when that is not known).
  ByteSet lead = ByteSet().set();
};

// The syntax the index compiles patterns in: POSIX, with the Perl classes and word
// boundaries, UTF-8, ^ and $ at each line's ends, never a line end matched.
RE2::Options PatternOptions();

// For a regular expression in that syntax, already accepted by RE2.
NameRequirement PatternRequirement(std::string_view pattern);

// For a literal matched without regard to case (RE2's simple case folding).
NameRequirement NoCaseRequirement(std::string_view literal);

// Whether every match starts with one byte, or one letter in either case, not pinned to
// the name's start: RE2's own search then skips to that byte as fast as any pass of ours
// without vectors.
bool LeadsWithLiteral(const NameRequirement& requirement);

// Whether the requirement holds for one name; the plain check the scan must agree with.
bool Satisfies(const NameRequirement& requirement, std::string_view name);
