#pragma once
// The name lookup behind gethostbyname, replaceable so that tests can answer
// names without a resolver and see which names were asked for.
#include <cstdint>
#include <functional>

namespace winsock {

// Gives the address (network order) of `name`, or false when it is unknown.
using NameLookup = std::function<bool(const char* name, uint32_t& addr)>;
void SetNameLookup(NameLookup lookup);  // an empty function restores the system's

}  // namespace winsock
