#pragma once
// The pieces of a hop line and the closing words.
//
//  1. 198.18.1.2     r1.test                       (0 ms) (55 ms)
//     198.18.9.2     (0 ms)
// columns: hop 1-2, ". " 3-4, address 5-19, name 20-49, first time group from 50.
#include <cstdint>
#include <string_view>

#include "netlib/address.h"
#include "netlib/net_address.h"
#include "netlib/text.h"

constexpr std::string_view kNoAnswer = "*** ";
constexpr std::string_view kSecondGatewayIndent = "    ";

Text HopNumberText(int16_t hop);                  // right-aligned in 2 columns, then ". "
Text GatewayText(const NetAddress& from, const Text& name);  // an empty name: the address alone
Text TimeGroupText(int32_t ms);                   // "(" ms " ms) "
Text PreciseTimeGroupText(int64_t ns);            // "(" ms with 3 decimals " ms) "
// "Waystep finished" and the code's text (of ICMPv6 for an IPv6 trace).
Text FinishedText(const uint8_t* answer, AddressFamily family = AddressFamily::Inet);
