#pragma once
// The ICMP echo request knockle sends.
#include <cstdint>

#include "netlib/datagram_net.h"
#include "ping/ping_state.h"
#include "platform/console/console.h"

constexpr uint16_t kEchoHeaderSize = 8;
// Header, the largest payload, and the zero byte an odd payload is summed with.
constexpr uint16_t kEchoBufferSize = kEchoHeaderSize + kMaxPayload + 1;

// Fills `message` with an echo request; returns the bytes to send (8 + payload).
// The identifier is stored little-endian, the sequence in network order. For IPv6 it is
// ICMPv6's (type 128), whose checksum the stack fills in (it covers the addresses).
uint16_t BuildEchoRequest(uint8_t (&message)[kEchoBufferSize], uint16_t sequence,
                          uint16_t identifier, uint16_t payloadSize,
                          AddressFamily family = AddressFamily::Inet);

// Builds one echo request and sends it on ping.icmpSocket; ttl 0 leaves the socket's alone.
// False when it could not be sent (and said so).
bool SendEchoRequest(console::Console& crt, DatagramNet& net, PingState& ping, uint16_t sequence,
                     uint16_t identifier, uint16_t payloadSize, uint16_t ttl);
