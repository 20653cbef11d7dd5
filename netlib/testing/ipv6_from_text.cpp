/*
 * Parses the literal and wraps its bytes as an address, naming the bad text on stderr before it
 * aborts.
 */
#include "netlib/testing/ipv6_from_text.h"

#include <cstdio>
#include <cstdlib>

NetAddress Ipv6FromText(const char* text) {
  Ipv6Bytes bytes;
  Text zone;
  uint16_t pos = 0;
  if (!ParseIpv6Host(text, bytes, zone, pos)) {
    std::fprintf(stderr, "not an IPv6 address: %s\n", text);
    std::abort();
  }
  return Ipv6Host(bytes);
}
