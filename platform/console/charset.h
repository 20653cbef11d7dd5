#pragma once
// How bytes written to the console become the characters of its cells.
//
// Printable bytes arrive one at a time; a valid UTF-8 sequence becomes one
// character, any other byte stands for its Latin-1 character. Characters that
// would act on a terminal instead of showing (C1 codes, DEL) are replaced.
#include <cstdint>
#include <string>

namespace console {

using Char = char32_t;
constexpr Char kBlank = U' ';
constexpr Char kReplacement = U'\uFFFD';

// Assembles UTF-8 sequences from single bytes (each 128..255).
class Utf8Assembler {
 public:
  // Feeds one byte >= 128. Appends to `out` the characters now decided: the
  // finished sequence, or the held bytes as Latin-1 when the sequence breaks.
  void Feed(uint8_t byte, std::u32string& out);
  // Gives up a sequence still open (the next byte is not a continuation).
  void Drain(std::u32string& out);
  bool Pending() const { return held_ != 0; }

 private:
  uint8_t bytes_[4] = {};
  int held_ = 0;
  int needed_ = 0;
};

// The character a cell shows for a decoded code point or a lone byte.
Char Showable(Char c);

// Columns the character takes on a terminal (1 for nearly everything; 2 for
// East Asian wide characters and most emoji; 0 for combining marks).
int TerminalWidth(Char c);

void AppendUtf8(Char c, std::string& out);

}  // namespace console
