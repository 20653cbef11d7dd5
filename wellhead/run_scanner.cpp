#include "wellhead/run_scanner.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#define WELLHEAD_AVX2 1
#include <immintrin.h>
#endif

namespace {

double Weight(const ByteRun& run, const uint64_t (&counts)[256], double total) {
  double bits = 0;
  for (const ByteSet& set : run) {
    double n = 0;
    for (unsigned c = 0; c < 256; ++c) {
      if (set.test(c)) n += double(counts[c]);
    }
    bits += -std::log2(std::max(n, 0.5) / total);
  }
  return bits;
}

}  // namespace

bool RunScanner::Build(const NameRequirement& requirement, const uint64_t (&counts)[256]) {
  *this = RunScanner{};
  double total = 0;
  for (uint64_t n : counts) total += double(n);
  if (total == 0) return false;
  // A clause is as weak as its weakest run; each run is cut to its strongest window.
  struct Choice {
    double weight;
    std::vector<ByteRun> runs;
  };
  std::vector<Choice> choices;
  for (const auto& clause : requirement.clauses) {
    Choice choice{1e9, {}};
    for (const ByteRun& run : clause) {
      ByteRun best = run;
      if (run.size() > 16) {
        double bestWeight = -1;
        for (std::size_t at = 0; at + 16 <= run.size(); ++at) {
          ByteRun window(run.begin() + at, run.begin() + at + 16);
          double w = Weight(window, counts, total);
          if (w > bestWeight) {
            bestWeight = w;
            best = std::move(window);
          }
        }
      }
      choice.weight = std::min(choice.weight, Weight(best, counts, total));
      choice.runs.push_back(std::move(best));
    }
    choices.push_back(std::move(choice));
  }
  std::sort(choices.begin(), choices.end(),
            [](const Choice& a, const Choice& b) { return a.weight > b.weight; });
  // A pass that leaves most names is dearer than the regular expression alone.
  constexpr double kWorthBits = 3;
  if (choices.empty() || choices[0].weight < kWorthBits) return false;
  unsigned used = 0;
  for (const Choice& choice : choices) {
    if (choice.weight < kWorthBits) break;
    std::size_t width = 0;
    for (const ByteRun& run : choice.runs) width += run.size();
    if (used + width > 64) continue;
    uint64_t clauseEnd = 0;
    for (const ByteRun& run : choice.runs) {
      starts |= uint64_t(1) << used;
      for (const ByteSet& set : run) {
        for (unsigned c = 0; c < 256; ++c) {
          if (set.test(c)) table[c] |= uint64_t(1) << used;
        }
        ++used;
      }
      clauseEnd |= uint64_t(1) << (used - 1);
    }
    ends |= clauseEnd;
    clauseEnds.push_back(clauseEnd);
    if (strongest.empty()) strongest = choice.runs;
  }
  return !clauseEnds.empty();
}

void RunScanner::Passing(std::string_view names, const uint32_t* lineStarts, std::size_t first,
                         std::size_t last, std::vector<uint32_t>& out) const {
  const auto* text = reinterpret_cast<const unsigned char*>(names.data());
  // The line end before the first name; each name is read with its own line end after it.
  uint64_t state = starts & table['\n'];
  for (std::size_t i = first; i < last; ++i) {
    uint64_t seen = 0;
    for (const unsigned char *p = text + lineStarts[i], *end = text + lineStarts[i + 1]; p < end; ++p) {
      state = ((state << 1) | starts) & table[*p];
      seen |= state;
    }
    bool all = true;
    for (uint64_t clause : clauseEnds) all = all && (seen & clause) != 0;
    if (all) out.push_back(uint32_t(i));
  }
}

RunProbe::RunProbe(const ByteRun& run, const uint64_t (&counts)[256]) {
  auto share = [&](std::size_t k) {
    uint64_t n = 0;
    for (unsigned c = 0; c < 256; ++c) {
      if (run[k].test(c)) n += counts[c];
    }
    return n;
  };
  // The first and the last position; where the run first changes from one class of bytes
  // to another, the two sides of the change (names run on in one kind of byte: a change at
  // the right place is rarer than either class); then the rarest position between.
  std::vector<std::size_t> chosen;
  auto choose = [&](std::size_t k) {
    if (k < run.size() && chosen.size() < kMostPositions &&
        std::find(chosen.begin(), chosen.end(), k) == chosen.end())
      chosen.push_back(k);
  };
  choose(0);
  if (run.size() > 1) choose(run.size() - 1);
  for (std::size_t k = 1; k < run.size(); ++k) {
    if (run[k] != run[k - 1] && (run[k].count() > 2 || run[k - 1].count() > 2)) {
      choose(k - 1);
      choose(k);
      break;
    }
  }
  if (run.size() > 2) {
    std::size_t rarest = 1;
    for (std::size_t k = 2; k + 1 < run.size(); ++k) {
      if (share(k) < share(rarest)) rarest = k;
    }
    choose(rarest);
  }
  std::sort(chosen.begin(), chosen.end());
  for (std::size_t k : chosen) {
    Position position{k, run[k], {}, {}};
    // The set as up to 8 groups of bytes that share the low nibbles of one high nibble: a
    // byte is in the set when a group holds both its nibbles. More kinds of high nibble
    // than groups share the last group, which then takes more (never fewer) bytes.
    uint16_t lows[16] = {};
    for (unsigned c = 0; c < 256; ++c) {
      if (run[k].test(c)) lows[c >> 4] |= uint16_t(1u << (c & 15));
    }
    std::vector<uint16_t> groups;
    for (unsigned h = 0; h < 16; ++h) {
      if (lows[h] == 0) continue;
      std::size_t g = std::find(groups.begin(), groups.end(), lows[h]) - groups.begin();
      if (g == groups.size()) {
        if (groups.size() < 8) {
          groups.push_back(lows[h]);
        } else {
          g = 7;
          groups[7] |= lows[h];
        }
      }
      position.high[h] |= uint8_t(1u << g);
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
      for (unsigned l = 0; l < 16; ++l) {
        if (groups[g] >> l & 1) position.low[l] |= uint8_t(1u << g);
      }
    }
    positions_.push_back(position);
  }
}

#ifdef WELLHEAD_AVX2
namespace {

// 32 offsets at once: a byte is taken when its low and its high nibble share a group.
// Returns where it stopped, a multiple of 32 past `from`.
template <std::size_t kCount>
__attribute__((target("avx2"))) std::size_t WideStarts(const unsigned char* text, std::size_t from,
                                                       std::size_t to, const std::size_t* offsets,
                                                       const uint8_t (*nibbles)[32],
                                                       std::vector<uint32_t>& out) {
  __m256i low[kCount], high[kCount];
  for (std::size_t k = 0; k < kCount; ++k) {
    low[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbles[k])));
    high[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbles[k] + 16)));
  }
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = from;
  for (; i + 32 <= to; i += 32) {
    // Bytes some position turns away.
    __m256i away = zero;
    for (std::size_t k = 0; k < kCount; ++k) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + offsets[k]));
      __m256i l = _mm256_shuffle_epi8(low[k], _mm256_and_si256(v, nibble));
      __m256i h = _mm256_shuffle_epi8(high[k], _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
      away = _mm256_or_si256(away, _mm256_cmpeq_epi8(_mm256_and_si256(l, h), zero));
    }
    uint32_t bits = ~uint32_t(_mm256_movemask_epi8(away));
    while (bits) {
      out.push_back(uint32_t(i + unsigned(__builtin_ctz(bits))));
      bits &= bits - 1;
    }
  }
  return i;
}

}  // namespace
#endif

bool RunProbe::Wide() {
#ifdef WELLHEAD_AVX2
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
#else
  return false;  // other processors take the byte-at-a-time pass
#endif
}

void RunProbe::Starts(std::string_view text, std::size_t from, std::size_t to,
                      std::vector<uint32_t>& out, [[maybe_unused]] bool vectors) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = from;
#ifdef WELLHEAD_AVX2
  std::size_t reach = 0;
  for (const Position& p : positions_) reach = std::max(reach, p.offset);
  // Vectors read 32 bytes from each position's offset, all inside the text.
  std::size_t wideEnd = text.size() >= reach + 32 ? std::min(to, text.size() - reach - 31) : from;
  if (vectors && Wide() && wideEnd > from) {
    std::size_t offsets[kMostPositions];
    uint8_t nibbles[kMostPositions][32];
    for (std::size_t k = 0; k < positions_.size(); ++k) {
      offsets[k] = positions_[k].offset;
      std::copy(positions_[k].low, positions_[k].low + 16, nibbles[k]);
      std::copy(positions_[k].high, positions_[k].high + 16, nibbles[k] + 16);
    }
    switch (positions_.size()) {
      case 1: i = WideStarts<1>(bytes, from, wideEnd, offsets, nibbles, out); break;
      case 2: i = WideStarts<2>(bytes, from, wideEnd, offsets, nibbles, out); break;
      case 3: i = WideStarts<3>(bytes, from, wideEnd, offsets, nibbles, out); break;
      default: i = WideStarts<4>(bytes, from, wideEnd, offsets, nibbles, out); break;
    }
  }
#endif
  for (; i < to; ++i) {
    bool all = true;
    for (const Position& p : positions_) {
      all = all && i + p.offset < text.size() && p.set.test(bytes[i + p.offset]);
    }
    if (all) out.push_back(uint32_t(i));
  }
}
