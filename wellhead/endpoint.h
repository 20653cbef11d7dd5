#pragma once
// A UDP peer of the server, and the blocks of addresses its limits count together.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

struct Endpoint {
  uint32_t address = 0;  // IPv4, host order (when not v6)
  uint16_t port = 0;
  bool v6 = false;
  std::array<uint8_t, 16> address6{};  // IPv6, network order (when v6)
  uint32_t scope = 0;                  // the interface of a link-local IPv6 address
  // The server's address the peer sent to, in IPv6 form (IPv4 mapped), all zero when not
  // known: the replies go out from it, so a server listening on every address of a host
  // with several answers from the one it was asked on.
  std::array<uint8_t, 16> local{};
  bool operator==(const Endpoint&) const = default;
};

// An IPv6 peer; an IPv4-mapped address (::ffff:a.b.c.d, what a dual-stack socket reports
// for an IPv4 client) is that IPv4 peer, so both sockets count it the same.
Endpoint Ipv6Endpoint(const std::array<uint8_t, 16>& address, uint16_t port, uint32_t scope = 0);

// "a.b.c.d:port", "[v6]:port" (RFC 5952 form).
std::string EndpointText(const Endpoint& e);

// Addresses that count as one. One IPv6 host commonly owns a whole /64 (SLAAC, privacy
// addresses), so per-address limits take an IPv6 client by its /64; the byte rates, which
// bound what goes towards a network, take an IPv4 /24 and an IPv6 /56. Every link's hosts
// share fe80::/64, so a link-local client is taken by its interface identifier instead.
struct AddressBlock {
  enum Kind : uint8_t { kIpv4, kIpv6, kLinkLocal };
  uint64_t bits = 0;
  Kind kind = kIpv4;
  auto operator<=>(const AddressBlock&) const = default;
};
struct AddressBlockHash {
  std::size_t operator()(const AddressBlock& b) const {
    return std::size_t((b.bits ^ uint64_t(b.kind) * 0x9E3779B97F4A7C15ull) * 0xff51afd7ed558ccdull >> 7);
  }
};

AddressBlock ClientBlock(const Endpoint& e);       // IPv4: the address; IPv6: its /64
AddressBlock DestinationBlock(const Endpoint& e);  // IPv4: its /24; IPv6: its /56

struct EndpointHash {
  std::size_t operator()(const Endpoint& e) const;
};
