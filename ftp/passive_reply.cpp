#include "ftp/passive_reply.h"

#include <cctype>

namespace {

bool HasCode(const Text& reply, const char* code) { return reply.compare(0, 3, code) == 0; }

// Reads 1 to `maxDigits` decimal digits at pos; false when there are none or
// the value exceeds `limit`.
bool TakeNumber(const Text& text, std::size_t& pos, int maxDigits, uint32_t limit,
                uint32_t& value) {
  value = 0;
  int digits = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    if (++digits > maxDigits) return false;
    value = value * 10 + uint32_t(text[pos++] - '0');
  }
  return digits > 0 && value <= limit;
}

}  // namespace

// RFC 2428: "229 text (<d><d><d>port<d>)", the delimiter any printable character.
bool EpsvPort(const Text& reply, uint16_t& port) {
  if (!HasCode(reply, "229")) return false;
  std::size_t open = reply.find('(', 3);
  if (open == Text::npos || open + 4 >= reply.size()) return false;
  char d = reply[open + 1];
  if (d < 33 || d > 126 || std::isdigit(static_cast<unsigned char>(d)) || reply[open + 2] != d ||
      reply[open + 3] != d)
    return false;
  std::size_t pos = open + 4;
  uint32_t value = 0;
  if (!TakeNumber(reply, pos, 5, 65535, value) || value == 0) return false;
  if (pos >= reply.size() || reply[pos] != d) return false;
  port = uint16_t(value);
  return true;
}

// RFC 959 / RFC 1123 4.1.2.6: "227 text h1,h2,h3,h4,p1,p2", found at the first
// digit after the code, with or without parentheses around it.
bool PasvPort(const Text& reply, uint16_t& port) {
  if (!HasCode(reply, "227")) return false;
  std::size_t pos = 3;
  while (pos < reply.size() && !std::isdigit(static_cast<unsigned char>(reply[pos]))) ++pos;
  uint32_t numbers[6];
  for (int i = 0; i < 6; ++i) {
    if (i > 0 && (pos >= reply.size() || reply[pos++] != ',')) return false;
    if (!TakeNumber(reply, pos, 3, 255, numbers[i])) return false;
  }
  if (numbers[4] == 0 && numbers[5] == 0) return false;
  port = uint16_t(numbers[4] * 256 + numbers[5]);
  return true;
}
