#pragma once
// An address of either family, as the network seams carry it; the IPv4 record
// (IpAddress) and its texts stay what IPv4 uses. IPv6 literals in a host text, and
// the RFC 5952 text form.
#include <array>
#include <cstdint>

#include "netlib/address.h"
#include "netlib/text.h"

// The Windows Sockets numbers of the families.
enum class AddressFamily : uint16_t { Inet = 2, Inet6 = 23 };

using Ipv6Bytes = std::array<uint8_t, 16>;  // network order

struct NetAddress {
  AddressFamily family = AddressFamily::Inet;
  IpAddress ipv4 = 0;   // Inet
  Ipv6Bytes ipv6{};     // Inet6
  uint32_t scopeId = 0;  // Inet6: the interface of a zone (link-local), 0 for none

  NetAddress() = default;
  // Every IPv4 address is one: where an IpAddress is given, it stands for itself.
  NetAddress(IpAddress v4) : ipv4(v4) {}  // NOLINT(google-explicit-constructor)
  auto operator<=>(const NetAddress&) const = default;
};

// No address in a family: IPv4 0, or IPv6 "::".
NetAddress NoAddress(AddressFamily family);

NetAddress Ipv4Host(IpAddress addr);
NetAddress Ipv6Host(const Ipv6Bytes& bytes, uint32_t scopeId = 0);
bool IsInet6(const NetAddress& addr);
// IPv4 0, or the IPv6 unspecified address "::": no address.
bool IsNoAddress(const NetAddress& addr);

// Characters [begin, end) of `text` as an IPv6 address in the forms of RFC 4291 2.2
// (hexadecimal groups, one "::", a dotted quad as the last 32 bits); nothing else.
bool ParseIpv6Literal(const Text& text, std::size_t begin, std::size_t end, Ipv6Bytes& out);

// An IPv6 literal where a host is given: the whole text ("fd00::2", "fe80::1%eth0"), or
// in brackets followed by nothing or by ":" and a port ("[fd00::2]:2121"). On success
// `pos` is the 1-based position after the literal (after "]"), as ParseDottedQuad leaves
// it, and `zone` the text after "%" (empty when none). False for any other text.
bool ParseIpv6Host(const Text& text, Ipv6Bytes& addr, Text& zone, uint16_t& pos);
// The host a host text names, without its port: what stands in brackets ("[fd00::2]:21"),
// a text of more than one colon whole (a bare IPv6 literal), else what comes before ":".
Text HostWithoutPort(const Text& hostText);

// RFC 5952: small hexadecimal letters without leading zeros, the longest run of two or
// more zero groups (the first of equal runs) as "::", an IPv4-mapped address with its
// dotted quad.
Text Ipv6ToText(const Ipv6Bytes& addr);
// IPv4: the dotted quad (AddressToText); IPv6: its RFC 5952 form.
Text NetAddressToText(const NetAddress& addr);
// As NetAddressToText, padded with blanks to at least 15 characters.
Text NetAddressToPaddedText(const NetAddress& addr);
// In a host text: IPv6 in brackets, as a port may follow.
Text NetAddressToHostText(const NetAddress& addr);
// The host text followed by ":" and the port: "10.0.0.1:21", "[fd00::2]:21".
Text NetAddressToHostPortText(const NetAddress& addr, uint16_t port);
