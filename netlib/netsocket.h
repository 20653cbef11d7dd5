#pragma once
// The socket record every program keeps per socket.
#include <cstdint>

#include "netlib/address.h"
#include "netlib/deadline.h"
#include "netlib/net_address.h"
#include "platform/sockets/winsock.h"

enum SocketState : uint8_t { Closed = 0, Connected = 1, Connecting = 2, Listening = 3 };

// Where the programs' sockets differ, given by each program when it opens one.
// The defaults are the plain rules.
struct NetOptions {
  // After bind, read the bound name back and record the stack's local address and
  // port; without it, address 0 and the port asked for are recorded.
  bool readsBoundName = true;
  // A remote address 0 is connected to like any other; without it, such a socket is
  // left open and unconnected (a raw one then hears every ICMP message of the host).
  bool connectsToAddressZero = false;
  // The clock of the socket's own waits: connect, accept, line reads, receives, close.
  DeadlineClock clock = DeadlineClock::Milliseconds;
};

// The flags of a send: ordinary bytes, or urgent (out-of-band) ones.
constexpr uint8_t kNormalData = 0, kUrgentData = 1;

constexpr uint16_t kWouldBlock = 10035;
constexpr uint16_t kRxBufferSize = 1024;

struct NetSocket {
  winsock::SOCKET handle = winsock::INVALID_SOCKET;
  uint16_t lastError = 0;
  IpAddress localAddress = 0;
  uint16_t localPort = 0;   // network order
  IpAddress remoteAddress = 0;
  uint16_t remotePort = 0;  // network order
  SocketState state = Closed;
  winsock::sockaddr_in sockName{};
  // The socket's family and its addresses in it, kept with the IPv4 fields above (for an
  // IPv4 socket the same addresses); sockName6 is an IPv6 socket's scratch space.
  NetAddress localHost;
  NetAddress remoteHost;
  winsock::sockaddr_in6 sockName6{};
  // Stream connections only: unread bytes are rxBuffer[rxRead .. rxFill-1].
  uint8_t rxBuffer[kRxBufferSize]{};
  uint16_t rxRead = 0;
  uint16_t rxFill = 0;
  NetOptions options;  // as given to the open
};

// Whether the record holds a socket handle; and the record let go of it.
inline bool HasHandle(const NetSocket& sock) { return sock.handle != winsock::INVALID_SOCKET; }
inline void DropHandle(NetSocket& sock) { sock.handle = winsock::INVALID_SOCKET; }
