#pragma once
// What an ICMP message read during a probe's wait means to the trace.
#include <cstdint>
#include <string_view>

#include "tracer/tracer_state.h"

// The probe has an answer: a time-exceeded or destination-unreachable message,
// or in ping mode the destination's own echo reply.
bool ProbeAnswered(const TracerState& state);

// An error message whose quoted datagram went to another address than `dest`
// (the program's own name lookups, other programs): it says nothing about the
// trace. A quote too short to tell counts as about the trace.
bool AboutOtherDestination(const uint8_t* message, uint16_t length, const NetAddress& dest);

// The text "Waystep finished" gets for the last message read: the unreachable
// code's meaning for a type-3 message with code 0 to 5, else nothing; for an IPv6
// trace, the meaning of an ICMPv6 unreachable's code 0 to 6.
std::string_view UnreachableText(const uint8_t* answer, AddressFamily family = AddressFamily::Inet);
