#pragma once
// The one platform condition the raw-socket programs explain: without root or
// CAP_NET_RAW no raw ICMP socket opens, and the fix is an install step.
#include <string>

namespace winsock {

// One line, ending in "\n", naming the program, the missing right and the fix
// (setcap on the running executable's own path).
std::string MissingRawRightMessage(const char* program);

}  // namespace winsock
