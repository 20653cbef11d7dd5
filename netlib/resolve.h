#pragma once
// Host texts to addresses, and addresses to names.
#include <cstdint>

#include "netlib/address.h"
#include "netlib/text.h"

bool ResolveHostAddress(const Text& name, IpAddress& addr);
bool AddressToHostName(IpAddress addr, Text& name);
void ResolveHost(const Text& text, IpAddress& addr, uint16_t& pos);
void ResolveHostPort(const Text& text, IpAddress& addr, uint16_t& port);
