#pragma once
// The socket record every program keeps per socket.
#include <cstdint>

#include "netlib/address.h"
#include "platform/sockets/winsock.h"

enum SocketState : uint8_t { Closed = 0, Connected = 1, Connecting = 2, Listening = 3 };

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
  // Stream connections only: unread bytes are rxBuffer[rxRead .. rxFill-1].
  uint8_t rxBuffer[kRxBufferSize]{};
  uint16_t rxRead = 0;
  uint16_t rxFill = 0;
};
