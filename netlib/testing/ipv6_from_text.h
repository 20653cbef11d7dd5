#pragma once
// IPv6 addresses written as text in tests' tables of cases.
#include "netlib/net_address.h"

// The address a literal (no brackets, no zone) names; a text that is none ends the test
// program, as a table with a mistyped address proves nothing.
NetAddress Ipv6FromText(const char* text);
