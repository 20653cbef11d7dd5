/*
 * Reads IPv6 literals out of host texts and writes addresses of either family back as text.
 * ParseIpv6Host takes off the brackets, ParseWithZone splits off the zone, and ParseIpv6Literal
 * turns the rest into sixteen bytes, with ParseStrictQuad for a dotted tail. In the other
 * direction the text functions build on one another, from the bare address to the bracketed host
 * to the host with its port, and branch on the family. No state is kept between calls.
 */
#include "netlib/net_address.h"

#include <algorithm>

namespace {

constexpr std::size_t kMaxZoneLength = 15;  // an interface name (IFNAMSIZ - 1)

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A strict dotted quad: four numbers 0..255 of one to three digits, none with a
// leading zero. (The IPv4 host parse of the programs is far looser; inside an IPv6
// literal only the standard form is one.)
bool ParseStrictQuad(const Text& text, std::size_t begin, std::size_t end, uint8_t out[4]) {
  std::size_t i = begin;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= end || text[i] != '.') return false;
      ++i;
    }
    // At most three digits are taken, so value stays below 1000 and cannot overflow. A fourth
    // digit is left standing and then fails the test for "." or the one for the end.
    std::size_t start = i;
    unsigned value = 0;
    while (i < end && IsDigit(text[i]) && i - start < 3) value = value * 10 + unsigned(text[i++] - '0');
    std::size_t digits = i - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
    out[part] = uint8_t(value);
  }
  return i == end;
}

bool IsZoneChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
         c == '-' || c == '_';
}

// The literal in [begin, end) with an optional "%zone" at its end.
bool ParseWithZone(const Text& text, std::size_t begin, std::size_t end, Ipv6Bytes& addr,
                   Text& zone) {
  std::size_t percent = text.find('%', begin);
  // find runs on to the end of the text, so a "%" behind the closing bracket is ignored here, and
  // so is npos, which is larger than end.
  std::size_t literalEnd = percent < end ? percent : end;
  if (!ParseIpv6Literal(text, begin, literalEnd, addr)) return false;
  zone.clear();
  if (literalEnd == end) return true;
  std::size_t zoneBegin = literalEnd + 1;
  // addr is already written at this point, so it means nothing to the caller when a bad zone makes
  // the result false.
  if (zoneBegin == end || end - zoneBegin > kMaxZoneLength) return false;
  for (std::size_t i = zoneBegin; i < end; ++i)
    if (!IsZoneChar(text[i])) return false;
  zone = text.substr(zoneBegin, end - zoneBegin);
  return true;
}

bool IsIpv4Mapped(const Ipv6Bytes& a) {
  for (int i = 0; i < 10; ++i)
    if (a[i] != 0) return false;
  return a[10] == 0xFF && a[11] == 0xFF;
}

const char kHexDigits[] = "0123456789abcdef";

Text GroupText(unsigned group) {
  Text t;
  bool started = false;
  // Digits are taken from the highest down, and zeros are skipped until one digit is kept: 0x0db8
  // gives "db8". The last digit is kept even when it is zero, so a zero group gives "0".
  for (int shift = 12; shift >= 0; shift -= 4) {
    unsigned digit = (group >> shift) & 0xF;
    if (digit == 0 && !started && shift > 0) continue;
    started = true;
    t += kHexDigits[digit];
  }
  return t;
}

}  // namespace

NetAddress Ipv4Host(IpAddress addr) { return NetAddress(addr); }

NetAddress NoAddress(AddressFamily family) {
  NetAddress a;
  a.family = family;
  return a;
}

// ipv4 stays at its default 0. That matters because the defaulted comparison of NetAddress looks
// at the fields of both families.
NetAddress Ipv6Host(const Ipv6Bytes& bytes, uint32_t scopeId) {
  NetAddress a;
  a.family = AddressFamily::Inet6;
  a.ipv6 = bytes;
  a.scopeId = scopeId;
  return a;
}

bool IsInet6(const NetAddress& addr) { return addr.family == AddressFamily::Inet6; }

bool IsNoAddress(const NetAddress& addr) {
  if (!IsInet6(addr)) return addr.ipv4 == 0;
  return std::all_of(addr.ipv6.begin(), addr.ipv6.end(), [](uint8_t b) { return b == 0; });
}

// out is written only on success; a refused text leaves the caller's bytes as they were.
bool ParseIpv6Literal(const Text& text, std::size_t begin, std::size_t end, Ipv6Bytes& out) {
  if (end > text.size() || begin >= end) return false;
  uint16_t groups[8] = {};
  int count = 0;         // groups read
  int gap = -1;          // where "::" stands: the number of groups before it
  std::size_t i = begin;
  if (text[i] == ':') {  // only as the start of "::"
    if (i + 1 >= end || text[i + 1] != ':') return false;
    gap = 0;
    i += 2;
    if (i == end) {
      out.fill(0);
      return true;
    }
  }
  uint8_t quad[4];
  for (;;) {
    if (count == 8) return false;
    std::size_t start = i;
    unsigned value = 0;
    // A fifth digit is read just so that the length test below can refuse it, as in "12345::".
    while (i < end && HexDigit(text[i]) >= 0 && i - start < 5)
      value = value * 16 + unsigned(HexDigit(text[i++]));
    std::size_t digits = i - start;
    if (i < end && text[i] == '.') {
      // The last 32 bits as a dotted quad: room for two groups.
      if (count > 6 || !ParseStrictQuad(text, start, end, quad)) return false;
      groups[count++] = uint16_t(quad[0] << 8 | quad[1]);
      groups[count++] = uint16_t(quad[2] << 8 | quad[3]);
      break;
    }
    if (digits == 0 || digits > 4) return false;
    groups[count++] = uint16_t(value);
    if (i == end) break;
    if (text[i] != ':') return false;
    ++i;
    if (i < end && text[i] == ':') {
      if (gap >= 0) return false;  // a second "::"
      gap = count;
      ++i;
      if (i == end) break;
    } else if (i == end) {
      return false;  // a single ":" at the end
    }
  }
  if (gap < 0 && count != 8) return false;
  if (gap >= 0 && count == 8) return false;  // "::" stands for at least one group
  int zeros = 8 - count;
  uint16_t all[8] = {};
  int at = 0;
  // For "fd00::2" count is 2 and gap is 1, so zeros is 6 and the second group lands in all[7]. For
  // "1::" gap equals count, the jump never happens, and the tail keeps the zeros it was
  // initialised with.
  for (int g = 0; g < count; ++g) {
    if (g == gap) at += zeros;
    all[at++] = groups[g];
  }
  for (int g = 0; g < 8; ++g) {
    out[2 * g] = uint8_t(all[g] >> 8);
    out[2 * g + 1] = uint8_t(all[g]);
  }
  return true;
}

bool ParseIpv6Host(const Text& text, Ipv6Bytes& addr, Text& zone, uint16_t& pos) {
  if (text.empty() || text.size() > kMaxTextLength) return false;
  if (text[0] == '[') {
    std::size_t close = text.find(']');
    if (close == Text::npos) return false;
    if (close + 1 < text.size() && text[close + 1] != ':') return false;
    if (!ParseWithZone(text, 1, close, addr, zone)) return false;
    // In "[fd00::2]:2121" close is 8 and pos becomes 10, the place of the port's first digit. The
    // port itself is not checked here.
    pos = uint16_t(close + 2);
    return true;
  }
  if (!ParseWithZone(text, 0, text.size(), addr, zone)) return false;
  pos = uint16_t(text.size() + 1);
  return true;
}

// What stands in brackets is returned unparsed, with its zone. A text without a colon comes back
// whole, because substr then gets npos as its length.
Text HostWithoutPort(const Text& hostText) {
  std::size_t close = hostText.find(']');
  if (!hostText.empty() && hostText[0] == '[' && close != Text::npos)
    return hostText.substr(1, close - 1);
  std::size_t colon = hostText.find(':');
  if (colon != Text::npos && hostText.find(':', colon + 1) != Text::npos) return hostText;
  return hostText.substr(0, colon);
}

Text Ipv6ToText(const Ipv6Bytes& a) {
  if (IsIpv4Mapped(a)) {
    IpAddress v4;
    // The bytes are copied as they lie, so the IPv4 address keeps network order in memory.
    std::copy(a.begin() + 12, a.end(), reinterpret_cast<uint8_t*>(&v4));
    return "::ffff:" + AddressToText(v4);
  }
  unsigned groups[8];
  for (int g = 0; g < 8; ++g) groups[g] = unsigned(a[2 * g] << 8 | a[2 * g + 1]);
  int bestStart = -1, bestLength = 1;  // a single zero group is never shortened
  for (int g = 0; g < 8;) {
    if (groups[g] != 0) {
      ++g;
      continue;
    }
    int start = g;
    while (g < 8 && groups[g] == 0) ++g;
    // In 2001:0:0:1:0:0:0:1 the run of two at group 1 is replaced by the run of three at group 4;
    // an equal run would not replace it.
    if (g - start > bestLength) {
      bestStart = start;
      bestLength = g - start;
    }
  }
  Text t;
  for (int g = 0; g < 8; ++g) {
    if (g == bestStart) {
      t += "::";
      g += bestLength - 1;
      continue;
    }
    // After "::" the separating colon is already there.
    if (!t.empty() && t.back() != ':') t += ':';
    t += GroupText(groups[g]);
  }
  return t;
}

Text NetAddressToText(const NetAddress& addr) {
  return IsInet6(addr) ? Ipv6ToText(addr.ipv6) : AddressToText(addr.ipv4);
}

Text NetAddressToPaddedText(const NetAddress& addr) {
  if (!IsInet6(addr)) return AddressToPaddedText(addr.ipv4);
  Text t = NetAddressToText(addr);
  if (t.size() < 15) t.resize(15, ' ');
  return t;
}

Text NetAddressToHostText(const NetAddress& addr) {
  return IsInet6(addr) ? "[" + NetAddressToText(addr) + "]" : NetAddressToText(addr);
}

// The port is printed as the number given, so one held in network order has to be converted before
// the call.
Text NetAddressToHostPortText(const NetAddress& addr, uint16_t port) {
  return NetAddressToHostText(addr) + ":" + IntToText(port);
}
