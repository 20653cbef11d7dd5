#pragma once
// The name lookup behind gethostbyname, replaceable so that tests can answer
// names without a resolver and see which names were asked for.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/sockets/winsock.h"

namespace winsock {

// Gives the address (network order) of `name`, or false when it is unknown.
using NameLookup = std::function<bool(const char* name, uint32_t& addr)>;
void SetNameLookup(NameLookup lookup);  // an empty function restores the system's

// The same for getaddresses: the addresses of `name` (IPv6 ones only when `withIpv6`), or
// false when it is unknown.
using AddressLookup =
    std::function<bool(const char* name, bool withIpv6, std::vector<HostAddress>& list)>;
void SetAddressLookup(AddressLookup lookup);  // an empty function restores the system's

}  // namespace winsock
