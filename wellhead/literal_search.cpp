/*
 * Finds a needle in two stages. The constructor picks the offsets of its two rarest bytes, and
 * Find lets WideFind test 32 places per step for both, then hands the places too near the end to
 * memmem. Without the wide path memmem does the whole search.
 */
#include "wellhead/literal_search.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define WELLHEAD_AVX2 1
#include <immintrin.h>
#endif

#include "wellhead/run_scanner.h"

#ifdef WELLHEAD_AVX2
namespace {

// From `from` on, 32 places at a time while both loads stay inside the text; returns the
// match or, with none, where it stopped (found false).
__attribute__((target("avx2"))) std::size_t WideFind(const char* text, std::size_t size,
                                                     std::size_t from, std::size_t to,
                                                     std::string_view needle, std::size_t first,
                                                     std::size_t second, bool& found) {
  const __m256i a = _mm256_set1_epi8(needle[first]);
  const __m256i b = _mm256_set1_epi8(needle[second]);
  // Each load reads 32 bytes from its own offset, so the larger offset sets the limit. With
  // offsets 0 and 5 reach is 37, and in a text of 100 bytes the last permitted i is 63.
  const std::size_t reach = std::max(first, second) + 32;
  std::size_t i = from;
  for (; i + needle.size() <= to && i + reach <= size; i += 32) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + first));
    __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + second));
    uint32_t bits = uint32_t(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(x, a), _mm256_cmpeq_epi8(y, b))));
    while (bits) {
      std::size_t at = i + unsigned(__builtin_ctz(bits));
      // Bits are taken lowest first, so once one match would pass to, the later ones would too.
      if (at + needle.size() > to) break;
      if (std::memcmp(text + at, needle.data(), needle.size()) == 0) {
        found = true;
        return at;
      }
      bits &= bits - 1;
    }
  }
  found = false;
  return i;
}

}  // namespace
#endif

LiteralSearch::LiteralSearch(std::string_view needle, const uint64_t* counts, bool vectors)
    : needle_(needle) {
  // A needle under two bytes has no second offset to compare; counts is not read then.
  if (!vectors || !RunProbe::Wide() || needle.size() < 2) return;
  auto count = [&](std::size_t k) { return counts[static_cast<unsigned char>(needle[k])]; };
  // Ties keep the earlier offset. For "seq" with counts 90, 200 and 3, first_ becomes 2 and
  // second_ stays 0.
  for (std::size_t k = 1; k < needle.size(); ++k) {
    if (count(k) < count(first_)) first_ = k;
  }
  second_ = first_ == 0 ? 1 : 0;
  for (std::size_t k = 0; k < needle.size(); ++k) {
    if (k != first_ && count(k) < count(second_)) second_ = k;
  }
  wide_ = true;
}

std::size_t LiteralSearch::Find(std::string_view text, std::size_t from, std::size_t to) const {
  // Testing from > to first keeps the unsigned subtraction from wrapping.
  if (to > text.size() || from > to || to - from < needle_.size()) return std::string_view::npos;
#ifdef WELLHEAD_AVX2
  if (wide_) {
    bool found = false;
    std::size_t at = WideFind(text.data(), text.size(), from, to, needle_, first_, second_, found);
    if (found) return at;
    // The loop stops a stride past the last place it looked at, which may lie past `to`.
    if (at >= to || to - at < needle_.size()) return std::string_view::npos;
    from = at;
  }
#endif
  const void* hit = memmem(text.data() + from, to - from, needle_.data(), needle_.size());
  return hit ? std::size_t(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
}
