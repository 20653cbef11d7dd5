#pragma once
// Host texts to addresses, and addresses to names.
#include <cstdint>
#include <vector>

#include "netlib/address.h"
#include "netlib/net_address.h"
#include "netlib/text.h"

// The steps of a host text that need no lookup. The name is what stands before the
// first ":" (`pos` left just past it); the port, a decimal number after the ":" that
// `pos` (as ResolveHost leaves it) is past, changed only when there is that ":".
Text HostTextName(const Text& text, uint16_t& pos);
void TakeHostTextPort(const Text& text, uint16_t pos, uint16_t& port);

bool ResolveHostAddress(const Text& name, IpAddress& addr);
bool AddressToHostName(IpAddress addr, Text& name);
void ResolveHost(const Text& text, IpAddress& addr, uint16_t& pos);
void ResolveHostPort(const Text& text, IpAddress& addr, uint16_t& port);

// Either family. An IPv6 literal (ParseIpv6Host) is always taken as one, its zone named by
// an interface name or number; a dotted quad as ResolveHost takes it; a name through the
// domain list as ResolveHost, to its IPv4 address, or with NetConfig.inet6 to every
// address it has, IPv6 ones too, in the resolver's order. `list` is empty when nothing
// resolves (the lookup's error kept as the last one); pos as ResolveHost leaves it.
void ResolveHostAll(const Text& text, std::vector<NetAddress>& list, uint16_t& pos);
// ResolveHostAll, then the port as ResolveHostPort takes it.
void ResolveHostPortAll(const Text& text, std::vector<NetAddress>& list, uint16_t& port);
// The first address of ResolveHostPortAll; IPv4 0 when there is none.
void ResolveHostPort(const Text& text, NetAddress& addr, uint16_t& port);
bool AddressToHostName(const NetAddress& addr, Text& name);
