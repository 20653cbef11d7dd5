#pragma once
// ICMP messages as a stack delivers them on a raw socket, from the ICMP header on, for
// the scripted network's replies.
#include <cstdint>
#include <vector>

#include "netlib/address.h"
#include "netlib/net_address.h"

std::vector<uint8_t> TimeExceeded();
std::vector<uint8_t> Unreachable(uint8_t code);
std::vector<uint8_t> EchoReply();
// An error message with the IPv4 header of the datagram it is about, sent to `dest`.
std::vector<uint8_t> Quoting(std::vector<uint8_t> error, IpAddress dest);

// ICMPv6's (RFC 4443), as a raw IPv6 socket delivers them (never with an IP header).
std::vector<uint8_t> TimeExceeded6();
std::vector<uint8_t> Unreachable6(uint8_t code);
std::vector<uint8_t> EchoReply6();
// An error message with the IPv6 header of the UDP datagram it is about, sent to `dest`.
std::vector<uint8_t> Quoting6(std::vector<uint8_t> error, const Ipv6Bytes& dest);
