#pragma once
// Host texts taken apart as the library's lookups take them, with a table of names in
// place of the resolver: the lookup of the fake networks.
#include <cstdint>
#include <map>

#include "netlib/net_address.h"
#include "netlib/text.h"

// An IPv6 literal (its zone left out), a dotted quad, or the name before ":" found in
// `hosts`; then the port, changed only when the text names one. No address (IPv4 0)
// when nothing is found; `unknown` says a name was given that the table does not hold.
NetAddress LookupInHostTable(const std::map<Text, NetAddress>& hosts, const Text& text,
                             uint16_t& port, bool& unknown);
