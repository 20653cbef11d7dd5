/*
 * Turns raw socket addresses into one comparable form and derives from it the printed text, the
 * keys the limits count by and the hash. Ipv6Endpoint settles once whether a peer is IPv4 or IPv6;
 * the other functions branch on that v6 flag, so address6 of an IPv4 peer goes unread. Both block
 * functions test for link-local before they take the upper half of an address.
 */
#include "wellhead/endpoint.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <cstdio>
#include <cstring>

namespace {

uint64_t High64(const std::array<uint8_t, 16>& a) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | a[i];
  return bits;
}

uint64_t Low64(const std::array<uint8_t, 16>& a) {
  uint64_t bits = 0;
  for (int i = 8; i < 16; ++i) bits = bits << 8 | a[i];
  return bits;
}

// The mask keeps the top two bits of the second byte, so fe80 through febf pass (fe80::/10).
bool IsLinkLocal(const std::array<uint8_t, 16>& a) { return a[0] == 0xfe && (a[1] & 0xc0) == 0x80; }

}  // namespace

Endpoint Ipv6Endpoint(const std::array<uint8_t, 16>& address, uint16_t port, uint32_t scope) {
  static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  Endpoint e;
  e.port = port;
  if (std::memcmp(address.data(), kMapped, sizeof kMapped) == 0) {
    e.address = uint32_t(address[12]) << 24 | uint32_t(address[13]) << 16 |
                uint32_t(address[14]) << 8 | address[15];
    return e;
  }
  e.v6 = true;
  e.address6 = address;
  // Equality compares scope too, so keeping it for a global address could make one peer count as
  // two.
  if (IsLinkLocal(address)) e.scope = scope;
  return e;
}

std::string EndpointText(const Endpoint& e) {
  char text[INET6_ADDRSTRLEN + 16];
  if (!e.v6) {
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", e.address >> 24, e.address >> 16 & 255,
                  e.address >> 8 & 255, e.address & 255, e.port);
    return text;
  }
  char address[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, e.address6.data(), address, sizeof address);
  std::string zone;
  if (e.scope != 0) {
    char name[IF_NAMESIZE];
    // if_indextoname fails when the interface is gone; its number is printed then.
    zone = "%" + std::string(if_indextoname(e.scope, name) ? name : std::to_string(e.scope).c_str());
  }
  std::snprintf(text, sizeof text, "[%s%s]:%u", address, zone.c_str(), e.port);
  return text;
}

AddressBlock ClientBlock(const Endpoint& e) {
  if (!e.v6) return {e.address, AddressBlock::kIpv4};
  if (IsLinkLocal(e.address6)) return {Low64(e.address6), AddressBlock::kLinkLocal};
  return {High64(e.address6), AddressBlock::kIpv6};
}

AddressBlock DestinationBlock(const Endpoint& e) {
  if (!e.v6) return {e.address >> 8, AddressBlock::kIpv4};
  if (IsLinkLocal(e.address6)) return {Low64(e.address6), AddressBlock::kLinkLocal};
  // Dropping 8 of the upper 64 bits leaves 56: halves ending in 0x1234 and 0x12ff both end in 0x12
  // here.
  return {High64(e.address6) >> 8, AddressBlock::kIpv6};
}

std::size_t EndpointHash::operator()(const Endpoint& e) const {
  uint64_t h = e.v6 ? High64(e.address6) * 0x9E3779B97F4A7C15ull ^ Low64(e.address6) : e.address;
  // Scope is left out: endpoints that differ only there collide, and operator== tells them apart.
  h = (h ^ uint64_t(e.port) << 48 ^ Low64(e.local)) * 0xff51afd7ed558ccdull;
  return std::size_t(h ^ h >> 29);
}
