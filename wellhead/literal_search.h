#pragma once
// Finds a byte string in the name buffer. Where the processor has AVX2, 32 places at a time:
// the string's two rarest bytes (by how often each occurs among the names) are compared at
// their offsets, and only the places where both are found are compared whole; else memmem.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class LiteralSearch {
 public:
  // `counts`: 256 of them; `vectors` false: memmem even where the processor has AVX2.
  LiteralSearch(std::string_view needle, const uint64_t* counts, bool vectors);

  // Where the needle first lies whole inside [from, to) of `text`; npos if nowhere.
  std::size_t Find(std::string_view text, std::size_t from, std::size_t to) const;

 private:
  std::string needle_;
  std::size_t first_ = 0, second_ = 0;  // the offsets of the two bytes compared first
  bool wide_ = false;
};
