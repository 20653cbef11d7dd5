/*
 * Takes short texts apart and turns numbers into text and back. Words end at spaces only, so a tab
 * is part of a word, and case changes touch ASCII letters alone. The two integer parsers differ:
 * one consumes a leading number and wraps on overflow, the other wants the whole text to be a
 * number and gives 0 otherwise.
 */
#include "netlib/text.h"

#include <climits>

const Text NotFound(1, char(255));

Text CutText(std::string_view s) { return Text(s.substr(0, kMaxTextLength)); }

namespace {

std::size_t SkipSpaces(const Text& s, std::size_t i) {
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

std::size_t SkipWord(const Text& s, std::size_t i) {
  while (i < s.size() && s[i] != ' ') ++i;
  return i;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Text FirstWord(const Text& s) {
  std::size_t start = SkipSpaces(s, 0);
  return s.substr(start, SkipWord(s, start) - start);
}

// Skips leading spaces, the word and the spaces behind it: "  a  b c" gives "b c", and a single
// word gives an empty text.
Text AfterFirstWord(const Text& s) { return s.substr(SkipSpaces(s, SkipWord(s, SkipSpaces(s, 0)))); }

Text SplitFirstWord(Text& s) {
  Text word = FirstWord(s);
  s = AfterFirstWord(s);
  return word;
}

Text LowerCase(const Text& s) {
  Text r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

Text UpperCase(const Text& s) {
  Text r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

Text RemoveBlanks(const Text& s) {
  Text r;
  for (char c : s)
    if (c != ' ' && c != '\t') r += c;
  return r;
}

// A minus counts only as the very first character, though spaces may follow it: "- 12 x" gives -12
// and leaves "x", while " -5" gives 0 and leaves "-5".
int32_t TakeLeadingInt(Text& s) {
  std::size_t i = 0;
  bool negative = !s.empty() && s[0] == '-';
  if (negative) ++i;
  i = SkipSpaces(s, i);
  uint32_t value = 0;  // wraps like the 32-bit arithmetic it stands for
  for (; i < s.size() && IsDigit(s[i]); ++i) value = value * 10 + uint32_t(s[i] - '0');
  i = SkipSpaces(s, i);
  s.erase(0, i);
  return int32_t(negative ? 0u - value : value);
}

// A "$" after the optional sign means hex: "-$10" gives -16. Trailing spaces are not accepted, so
// "12 " gives 0, which a caller cannot tell from a written zero.
int32_t TextToInt(const Text& s) {
  std::size_t i = SkipSpaces(s, 0);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = i < s.size() && s[i] == '$';
  if (hex) ++i;
  if (i >= s.size()) return 0;
  int64_t value = 0;
  // One more on the negative side, for -2147483648; checking after each digit also keeps the
  // 64-bit value from overflowing.
  const int64_t limit = negative ? int64_t(INT32_MAX) + 1 : INT32_MAX;
  for (; i < s.size(); ++i) {
    int digit = hex ? HexDigit(s[i]) : IsDigit(s[i]) ? s[i] - '0' : -1;
    if (digit < 0) return 0;
    value = value * (hex ? 16 : 10) + digit;
    if (value > limit) return 0;
  }
  return int32_t(negative ? -value : value);
}

Text IntToText(int32_t n) { return std::to_string(n); }

int32_t MinLong(int32_t a, int32_t b) { return b < a ? b : a; }
int32_t MaxLong(int32_t a, int32_t b) { return b > a ? b : a; }

int32_t ClampLong(int32_t v, int32_t lo, int32_t hi) {
  // Crossed bounds leave the value unchanged.
  if (lo > hi) return v;
  return v < lo ? lo : v > hi ? hi : v;
}

Text HexByte(uint8_t value) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[value >> 4], digits[value & 15]};
}

Text HexWord(uint16_t value) { return HexByte(uint8_t(value >> 8)) + HexByte(uint8_t(value)); }
