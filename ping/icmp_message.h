#pragma once
// One line for each ICMP message knockle reads: an answer line or an ICMP message line.
#include <cstdint>

#include "netlib/address.h"
#include "netlib/net_address.h"
#include "ping/ping_state.h"
#include "platform/console/console.h"

// `nowTicks` is the low 16 bits of the tick count the round-trip time is measured at,
// `nowNs` the monotonic moment of the arrival (for the summary and precise times).
// Bytes beyond `length` are read as 0, so a short message never reads past what arrived.
// For an IPv6 host the message is ICMPv6's: its echo reply is type 129, and every other
// type gets an ICMP line as ICMP's errors do, the addresses in their IPv6 form.
void ShowIcmpMessage(console::Console& crt, PingState& ping, const uint8_t* message,
                     uint16_t length, const NetAddress& hostAddress,
                     const NetAddress& localAddress,
                     uint16_t nowTicks, int64_t nowNs = 0);
