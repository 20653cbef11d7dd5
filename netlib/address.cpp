/*
 * Converts between dotted text and IPv4 addresses, copying byte by byte so that the first number
 * lands in the lowest-addressed byte on any host. Parsing reports no error: numbers wrap, and
 * TextToAddress gives 0 for text without a leading digit.
 */
#include "netlib/address.h"

#include <cstring>

namespace {

// The character at 1-based position pos; 0 past the end, where scanning stops.
char At(const Text& text, uint16_t pos) {
  return pos >= 1 && pos <= text.size() ? text[pos - 1] : '\0';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

uint16_t ParseDecimal(const Text& text, uint16_t& pos) {
  uint16_t value = 0;
  // Wraps at 16 bits: 65537 ends as 1.
  for (; IsDigit(At(text, pos)); ++pos) value = uint16_t(value * 10 + (At(text, pos) - '0'));
  return value;
}

void ParseDottedQuad(const Text& text, IpAddress& addr, uint16_t& pos) {
  pos = 0;
  if (!IsDigit(At(text, 1))) return;
  uint8_t bytes[4];
  // Bytes the text does not reach keep the caller's values.
  std::memcpy(bytes, &addr, 4);
  for (int i = 0; i < 4; ++i) {
    ++pos;
    // Keeps the low byte, so 300 becomes 44.
    bytes[i] = uint8_t(ParseDecimal(text, pos));
    if (At(text, pos) != '.') break;
  }
  std::memcpy(&addr, bytes, 4);
}

IpAddress TextToAddress(const Text& text) {
  IpAddress addr = 0;
  uint16_t pos;
  ParseDottedQuad(text, addr, pos);
  return addr;
}

Text AddressToText(IpAddress addr) {
  uint8_t bytes[4];
  std::memcpy(bytes, &addr, 4);
  Text t;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) t += '.';
    t += std::to_string(bytes[i]);
  }
  return t;
}

Text AddressToPaddedText(IpAddress addr) {
  Text t = AddressToText(addr);
  if (t.size() < 15) t.resize(15, ' ');
  return t;
}
