/*
 * Lays out an echo request, a header and a payload of 0x55 bytes, and sends it on the ping's
 * socket. The host's address family picks the message type and whether the checksum is computed
 * here.
 */
#include "ping/echo_request.h"

#include <algorithm>
#include <cstring>

#include "netlib/checksum.h"
#include "netlib/datagram.h"

uint16_t BuildEchoRequest(uint8_t (&message)[kEchoBufferSize], uint16_t sequence,
                          uint16_t identifier, uint16_t payloadSize, AddressFamily family) {
  // A larger request is cut silently, as the buffer has room for no more.
  uint16_t n = std::min(payloadSize, kMaxPayload);
  std::memset(message + kEchoHeaderSize, 0x55, n);
  if (n % 2 != 0) message[kEchoHeaderSize + n] = 0;  // summed, not sent
  const bool v6 = family == AddressFamily::Inet6;
  message[0] = v6 ? kIcmpv6Types.echoRequest : kIcmpTypes.echoRequest;
  message[1] = 0;
  // The checksum field is itself summed, so it must be zero until the sum is taken.
  message[2] = message[3] = 0;
  message[4] = uint8_t(identifier & 0xFF);
  message[5] = uint8_t(identifier >> 8);
  message[6] = uint8_t(sequence >> 8);
  message[7] = uint8_t(sequence & 0xFF);
  if (v6) return kEchoHeaderSize + n;
  // The sum runs over whole 16-bit words: a payload of 5 sums 8 + 5 + 1 = 14 bytes, but 13 are
  // returned for sending.
  uint16_t summed = kEchoHeaderSize + n + n % 2;
  uint16_t checksum = InternetChecksum(0, message, summed);
  message[2] = uint8_t(checksum & 0xFF);
  message[3] = uint8_t(checksum >> 8);
  return kEchoHeaderSize + n;
}

bool SendEchoRequest(console::Console& crt, DatagramNet& net, PingState& ping, uint16_t sequence,
                     uint16_t identifier, uint16_t payloadSize, uint16_t ttl) {
  uint8_t message[kEchoBufferSize];
  uint16_t length =
      BuildEchoRequest(message, sequence, identifier, payloadSize, ping.hostAddress.family);
  if (net.SendDatagram(message, length, ttl, ping.icmpSocket)) return true;
  crt.WriteLine("ICMP transmit error");
  return false;
}
