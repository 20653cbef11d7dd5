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

// The port is already in network byte order here; the callers swap it.
void FillName(winsock::sockaddr_in& name, uint16_t netPort, IpAddress addr) {
  name = {};
  name.sin_family = winsock::AF_INET;
  name.sin_port = netPort;
  name.sin_addr = addr;
}

void FillName6(winsock::sockaddr_in6& name, uint16_t netPort, const NetAddress& addr) {
  name = {};
  name.sin6_family = winsock::AF_INET6;
  name.sin6_port = netPort;
  std::copy(addr.ipv6.begin(), addr.ipv6.end(), name.sin6_addr);
  name.sin6_scope_id = addr.scopeId;
}

// A failed step of the open: the error kept, and the half-made socket released.
bool FailOpen(NetSocket& sock) {
  // Read before closesocket, which could replace the last error.
  sock.lastError = LastNetError();
  if (sock.handle != winsock::INVALID_SOCKET) winsock::closesocket(sock.handle);
  sock.handle = winsock::INVALID_SOCKET;
  sock.state = Closed;
  return false;
}

}  // namespace

bool OpenSocket(IpAddress remoteAddr, uint16_t localPort, uint16_t remotePort, uint16_t sockType,
                bool listen, NetSocket& sock, const NetOptions& options) {
  return OpenSocket(Ipv4Host(remoteAddr), localPort, remotePort, sockType, listen, sock, options);
}

// Opens in a fixed order: create, bind, note the local name, switch to non-blocking, then listen
// or connect. True means listening or a connect under way, so with state Connecting the caller
// still has to wait. A failure up to the non-blocking switch releases the socket through FailOpen;
// after that, false can come with the handle still open.
bool OpenSocket(const NetAddress& remote, uint16_t localPort, uint16_t remotePort,
                uint16_t sockType, bool listen, NetSocket& sock, const NetOptions& options) {
  const bool v6 = IsInet6(remote);
  sock.options = options;
  sock.lastError = 0;
  sock.state = Closed;
  // For a raw socket remotePort is the protocol number; other types pass 0.
  sock.handle = winsock::socket(v6 ? winsock::AF_INET6 : winsock::AF_INET, sockType,
                                sockType == kSockRaw ? remotePort : 0);
  if (v6) {
    // The same name field serves twice: it holds the local name for the bind, then is filled again
    // below with the remote one for the connect.
    FillName6(sock.sockName6, SwapPortOrder(localPort), NoAddress(AddressFamily::Inet6));
    if (winsock::bind(sock.handle, &sock.sockName6, sizeof sock.sockName6) != 0)
      return FailOpen(sock);
  } else {
    FillName(sock.sockName, SwapPortOrder(localPort), 0);
    if (winsock::bind(sock.handle, &sock.sockName, sizeof sock.sockName) != 0)
      return FailOpen(sock);
  }

  if (options.readsBoundName) {
    if (!ReadLocalName(sock, v6)) return FailOpen(sock);
  } else {
    sock.localAddress = 0;
    // The name is not read back here, so a localPort of 0 stays 0 although bind picked a port.
    sock.localPort = SwapPortOrder(localPort);
    sock.localHost = NoAddress(remote.family);
  }

  sock.remoteAddress = v6 ? 0 : remote.ipv4;
  sock.remoteHost = remote;
  sock.remotePort = SwapPortOrder(remotePort);
  if (v6)
    FillName6(sock.sockName6, sock.remotePort, remote);
  else
    FillName(sock.sockName, sock.remotePort, remote.ipv4);
  uint32_t nonBlocking = 1;
  // Done before the connect, so that it returns at once and the waiting is left to the caller.
  if (winsock::ioctlsocket(sock.handle, winsock::FIONBIO, &nonBlocking) != 0) return FailOpen(sock);
  sock.lastError = 0;

  if (listen) {
    sock.state = Listening;
    if (winsock::listen(sock.handle, 1) == 0) return true;
    sock.lastError = LastNetError();
    return false;
  }
  if (IsNoAddress(remote) && !options.connectsToAddressZero) return false;  // open, unconnected
  sock.state = Connecting;
  int connected = v6 ? winsock::connect(sock.handle, &sock.sockName6, sizeof sock.sockName6)
                     : winsock::connect(sock.handle, &sock.sockName, sizeof sock.sockName);
  if (connected != 0) {
    uint16_t error = LastNetError();
    // Would-block means the connect is under way, so the state stays Connecting; a connect that
    // succeeds at once leaves it there too.
    if (error != kWouldBlock) {
      sock.state = Closed;
      sock.lastError = error;
    }
  }
  return sock.state != Closed;
}

// Overwrites sockName or sockName6 with the bound address, so a remote name held there is lost.
// localAddress is for IPv4 alone and becomes 0 for IPv6; ports stay in network order.
bool ReadLocalName(NetSocket& sock, bool v6) {
  if (v6) {
    int length = sizeof sock.sockName6;
    if (winsock::getsockname(sock.handle, &sock.sockName6, &length) != 0) return false;
    Ipv6Bytes bytes;
    std::copy(std::begin(sock.sockName6.sin6_addr), std::end(sock.sockName6.sin6_addr),
              bytes.begin());
    sock.localAddress = 0;
    sock.localPort = sock.sockName6.sin6_port;
    sock.localHost = Ipv6Host(bytes, sock.sockName6.sin6_scope_id);
    return true;
  }
  int length = sizeof sock.sockName;
  if (winsock::getsockname(sock.handle, &sock.sockName, &length) != 0) return false;
  sock.localAddress = sock.sockName.sin_addr;
  sock.localPort = sock.sockName.sin_port;
  sock.localHost = Ipv4Host(sock.localAddress);
  return true;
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

// Sorts the result of a send or receive: a positive count is passed on, 0 means the peer closed,
// would-block leaves the connection open, and another error is kept and closes the state, though
// not the handle. Callers return early on a length of 0, since a result of 0 would read as a
// close.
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
  // A failed query reads as nothing waiting, and the state is not touched.
  if (winsock::ioctlsocket(sock.handle, winsock::FIONREAD, &count) != 0) return 0;
  return uint16_t(count);
}

// Retries a close that would block for up to 30 seconds by the socket's own clock. At least one
// attempt is made, and if the time runs out the handle stays set, which tells the caller that the
// socket was not released.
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
