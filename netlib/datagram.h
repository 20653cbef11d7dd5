#pragma once
// Opening, sending, receiving and closing sockets; datagram and raw ICMP sockets.
#include <cstdint>

#include "netlib/address.h"
#include "netlib/net_address.h"
#include "netlib/netsocket.h"

constexpr uint16_t kSockStream = 1, kSockDatagram = 2, kSockRaw = 3;

// The message types the programs send and read over ICMP (RFC 792) and ICMPv6 (RFC 4443).
struct IcmpTypes {
  uint8_t echoRequest, echoReply, destUnreachable, timeExceeded;
};
constexpr IcmpTypes kIcmpTypes{8, 0, 3, 11};
constexpr IcmpTypes kIcmpv6Types{128, 129, 1, 3};
// Those of the address's family.
const IcmpTypes& IcmpTypesFor(const NetAddress& addr);

// Each open records `options` in the socket; its later waits count on their clock.
bool OpenSocket(IpAddress remoteAddr, uint16_t localPort, uint16_t remotePort, uint16_t sockType,
                bool listen, NetSocket& sock, const NetOptions& options);
// Either family: the socket opens in the family of `remote` (an IPv4 one as above).
bool OpenSocket(const NetAddress& remote, uint16_t localPort, uint16_t remotePort,
                uint16_t sockType, bool listen, NetSocket& sock, const NetOptions& options);
// The socket's bound name (getsockname) into localAddress/localPort and localHost.
bool ReadLocalName(NetSocket& sock, bool v6);
bool OpenDatagram(IpAddress remoteAddr, uint16_t localPort, uint16_t remotePort, NetSocket& sock,
                  const NetOptions& options);
bool OpenIcmp(IpAddress remoteAddr, uint8_t protocol, NetSocket& sock, const NetOptions& options);
bool OpenDatagram(const NetAddress& remote, uint16_t localPort, uint16_t remotePort,
                  NetSocket& sock, const NetOptions& options);
// ICMP (protocol 1) for an IPv4 address, ICMPv6 (58) for an IPv6 one.
bool OpenIcmp(const NetAddress& remote, NetSocket& sock, const NetOptions& options);
void AsyncSelect(winsock::HWND window, uint16_t message, uint32_t events, NetSocket& sock);
void SendBytes(const uint8_t* buffer, uint16_t length, uint16_t& sent, NetSocket& sock);
bool SendDatagram(const uint8_t* buffer, uint16_t length, uint16_t ttl, NetSocket& sock);
bool ReceiveDatagram(uint8_t* buffer, uint16_t length, uint16_t waitSeconds, uint16_t& got,
                     NetSocket& sock);
uint16_t BytesAvailable(NetSocket& sock);
void CloseSocket(NetSocket& sock);
// On a socket of its own, opened with `options`; its identifier is their clock's count.
bool SendEchoProbe(IpAddress addr, uint8_t ttl, uint16_t waitSeconds, const NetOptions& options);
// An IPv4 address as above; an IPv6 one with an ICMPv6 echo request (type 128, answered by
// 129) and the hop limit `ttl`.
bool SendEchoProbe(const NetAddress& addr, uint8_t ttl, uint16_t waitSeconds,
                   const NetOptions& options);
