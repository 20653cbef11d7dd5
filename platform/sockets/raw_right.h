#pragma once
// The one platform condition the raw-socket programs explain: without root or
// CAP_NET_RAW no raw ICMP socket opens, and the fix is an install step.
#include <string>

namespace winsock {

// The missing right and the fix (setcap on the running executable's own path), as
// the reason of the program's one line on standard error.
std::string MissingRawRightReason();

}  // namespace winsock
