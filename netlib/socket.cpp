// Opening, sending on, polling and closing sockets of every kind.
#include <poll.h>

#include <algorithm>

#include "netlib/byte_order.h"
#include "netlib/datagram.h"
#include "netlib/deadline.h"
#include "netlib/session.h"
#include "netlib/stream.h"
#include "netlib/transfer.h"
#include "platform/wait/wait.h"

namespace {

void FillName(winsock::sockaddr_in& name, uint16_t netPort, IpAddress addr) {
  name = {};
  name.sin_family = winsock::AF_INET;
  name.sin_port = netPort;
  name.sin_addr = addr;
}

// A failed step of the open: the error kept, and the half-made socket released.
bool FailOpen(NetSocket& sock) {
  sock.lastError = LastNetError();
  if (sock.handle != winsock::INVALID_SOCKET) winsock::closesocket(sock.handle);
  sock.handle = winsock::INVALID_SOCKET;
  sock.state = Closed;
  return false;
}

}  // namespace

bool OpenSocket(IpAddress remoteAddr, uint16_t localPort, uint16_t remotePort, uint16_t sockType,
                bool listen, NetSocket& sock, const NetOptions& options) {
  sock.options = options;
  sock.lastError = 0;
  sock.state = Closed;
  sock.handle = winsock::socket(winsock::AF_INET, sockType, sockType == kSockRaw ? remotePort : 0);
  FillName(sock.sockName, SwapPortOrder(localPort), 0);
  if (winsock::bind(sock.handle, &sock.sockName, sizeof sock.sockName) != 0) return FailOpen(sock);

  if (options.readsBoundName) {
    int length = sizeof sock.sockName;
    if (winsock::getsockname(sock.handle, &sock.sockName, &length) != 0) return FailOpen(sock);
    sock.localAddress = sock.sockName.sin_addr;
    sock.localPort = sock.sockName.sin_port;
  } else {
    sock.localAddress = 0;
    sock.localPort = SwapPortOrder(localPort);
  }

  sock.remoteAddress = remoteAddr;
  sock.remotePort = SwapPortOrder(remotePort);
  FillName(sock.sockName, sock.remotePort, remoteAddr);
  uint32_t nonBlocking = 1;
  if (winsock::ioctlsocket(sock.handle, winsock::FIONBIO, &nonBlocking) != 0) return FailOpen(sock);
  sock.lastError = 0;

  if (listen) {
    sock.state = Listening;
    if (winsock::listen(sock.handle, 1) == 0) return true;
    sock.lastError = LastNetError();
    return false;
  }
  if (remoteAddr == 0 && !options.connectsToAddressZero) return false;  // open, unconnected
  sock.state = Connecting;
  if (winsock::connect(sock.handle, &sock.sockName, sizeof sock.sockName) != 0) {
    uint16_t error = LastNetError();
    if (error != kWouldBlock) {
      sock.state = Closed;
      sock.lastError = error;
    }
  }
  return sock.state != Closed;
}

void AsyncSelect(winsock::HWND window, uint16_t message, uint32_t events, NetSocket& sock) {
  if (winsock::WSAAsyncSelect(sock.handle, window, message, long(events)) == winsock::SOCKET_ERROR)
    sock.lastError = LastNetError();
}

void SendBytes(const uint8_t* buffer, uint16_t length, uint16_t& sent, NetSocket& sock) {
  SendBytesFlags(buffer, length, sent, kNormalData, sock);
}

void SendBytesFlags(const uint8_t* buffer, uint16_t length, uint16_t& sent, uint8_t flags,
                    NetSocket& sock) {
  // The yield is part of the send: a sleep in it ends once there is room.
  if (length != 0) idle::WantAhead(sock.handle, POLLOUT);
  NetYield();
  sent = 0;
  if (length == 0) return;
  sent = CountTransferred(winsock::send(sock.handle, buffer, length, int(int8_t(flags))), length,
                          sock);
}

uint16_t CountTransferred(int result, uint16_t length, NetSocket& sock) {
  if (result > 0) return uint16_t(std::min<int>(result, length));
  if (result == 0) {
    sock.state = Closed;
  } else if (uint16_t error = LastNetError(); error != kWouldBlock) {
    sock.lastError = error;
    sock.state = Closed;
  }
  return 0;
}

uint16_t BytesAvailable(NetSocket& sock) {
  uint32_t count = 0;
  if (winsock::ioctlsocket(sock.handle, winsock::FIONREAD, &count) != 0) return 0;
  return uint16_t(count);
}

void CloseSocket(NetSocket& sock) {
  const DeadlineClock clock = sock.options.clock;
  TickTime deadline = DeadlineAfterSeconds(30, clock);
  int result;
  // Bytes still held: the close is tried again after each yield, which sleeps
  // until the kernel has room for them.
  for (;;) {
    result = winsock::closesocket(sock.handle);
    sock.lastError = LastNetError();
    if (result == 0 || sock.lastError != kWouldBlock || DeadlinePassed(deadline, clock)) break;
    idle::Yield();
  }
  // The number is free for the next socket: a second close must not reach that one.
  if (result == 0) sock.handle = winsock::INVALID_SOCKET;
}
