// TCP connections: connecting with a limit, listening and accepting, the abortive close.
#include "netlib/stream.h"

#include <poll.h>

#include <algorithm>

#include "netlib/byte_order.h"
#include "netlib/datagram.h"
#include "netlib/deadline.h"
#include "netlib/netconfig.h"
#include "netlib/session.h"
#include "platform/wait/wait.h"

namespace {

// The limit is for one address: ConnectStreamToAny starts it afresh each time, so three silent
// addresses can take about 90 seconds.
constexpr int32_t kConnectSeconds = 30;

// One zero-timeout select on the socket's handle; which sets it stayed in.
struct Poll {
  bool read = false, write = false, except = false;
};

// Sets that were not asked for go to select as null and their flags stay false. A select that
// returns 0 or an error gives an all-false Poll, so callers see "not ready" in both cases.
Poll SelectNow(const NetSocket& sock, bool read, bool write, bool except) {
  winsock::fd_set r, w, e;
  winsock::FD_ZERO(r);
  winsock::FD_ZERO(w);
  winsock::FD_ZERO(e);
  if (read) winsock::FD_SET(sock.handle, r);
  if (write) winsock::FD_SET(sock.handle, w);
  if (except) winsock::FD_SET(sock.handle, e);
  winsock::timeval now{0, 0};
  Poll p;
  if (winsock::select(64, read ? &r : nullptr, write ? &w : nullptr, except ? &e : nullptr, &now) >
      0) {
    p.read = read && winsock::FD_ISSET(sock.handle, r);
    p.write = write && winsock::FD_ISSET(sock.handle, w);
    p.except = except && winsock::FD_ISSET(sock.handle, e);
  }
  return p;
}

// Why a connect failed, in the record: the stack's error, or the time limit.
void RecordConnectError(NetSocket& sock) {
  // Still Connecting means that no poll saw a decision, so the wait ended on its deadline.
  if (sock.state == Connecting) {
    sock.lastError = winsock::WSAETIMEDOUT;
    return;
  }
  int error = 0, length = sizeof error;
  // Reading SO_ERROR also clears it in the stack. A zero, or a failed call, leaves lastError as it
  // was.
  if (winsock::getsockopt(sock.handle, winsock::SOL_SOCKET, winsock::SO_ERROR, &error, &length) == 0 &&
      error != 0)
    sock.lastError = uint16_t(error);
}

}  // namespace

bool ConnectStream(IpAddress remoteAddr, uint16_t localPort, uint16_t remotePort, bool listen,
                   NetSocket& sock, const NetOptions& options) {
  return ConnectStream(Ipv4Host(remoteAddr), localPort, remotePort, listen, sock, options);
}

// Opens the socket and, unless listening, polls until the connect is decided or the limit is over.
// On failure the socket is not closed here: after a timeout the state is still Connecting and the
// handle is the caller's to close.
bool ConnectStream(const NetAddress& remote, uint16_t localPort, uint16_t remotePort,
                   bool listen, NetSocket& sock, const NetOptions& options) {
  bool result;
  if (listen) {
    result = OpenSocket(remote, localPort, remotePort, kSockStream, true, sock, options);
  } else {
    result = OpenSocket(remote, localPort, remotePort, kSockStream, false, sock, options);
    if (result) {
      TickTime deadline = DeadlineAfterSeconds(kConnectSeconds, options.clock);
      do PollConnect(sock);
      while (sock.state == Connecting && !DeadlinePassed(deadline, options.clock));
      // IsConnected polls once more, so a connect decided right at the deadline still counts.
      result = IsConnected(sock);
      if (!result) RecordConnectError(sock);
    }
  }
  // Done on every outcome, so that bytes left from an earlier use of the record are not read as
  // this connection's.
  sock.rxRead = 0;
  sock.rxFill = 0;
  return result;
}

bool ConnectStreamToAny(const std::vector<NetAddress>& addresses, uint16_t localPort,
                        uint16_t remotePort, NetSocket& sock, const NetOptions& options) {
  if (addresses.empty()) return ConnectStream(0, localPort, remotePort, false, sock, options);
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (ConnectStream(addresses[i], localPort, remotePort, false, sock, options)) return true;
    // Stops before the abort, because AbortSocket overwrites lastError and would hide why the last
    // connect failed. That socket stays with the caller.
    if (i + 1 == addresses.size()) break;
    // The next address gets a socket of its own; the error kept is the last one's.
    if (sock.handle != winsock::INVALID_SOCKET) AbortSocket(sock);
  }
  return false;
}

// Moves a Connecting record to Connected or Closed. In any other state it yields and returns, so
// it can be called repeatedly.
void PollConnect(NetSocket& sock) {
  // The yield is part of the poll: a sleep in it ends once the connect is decided.
  if (sock.state == Connecting) idle::WantAhead(sock.handle, POLLOUT);
  NetYield();
  if (sock.state != Connecting) return;
  Poll p = SelectNow(sock, false, true, true);
  if (p.write) sock.state = Connected;
  // Tested after the write set, so a socket in both sets ends as Closed.
  if (p.except) sock.state = Closed;
  if (sock.state == Connecting) return;
  uint16_t port = sock.localPort;
  if (ReadLocalName(sock, IsInet6(sock.remoteHost))) {
    sock.localPort = port;  // the port stays as the open recorded it
    // localAddress is set for IPv4 alone; localHost takes either family.
    if (!IsInet6(sock.localHost)) NetConfig.localAddress = sock.localAddress;
    NetConfig.localHost = sock.localHost;
  }
}

bool IsConnected(NetSocket& sock) {
  PollConnect(sock);
  return sock.state == Connected;
}

// A Closed state is not yet the end while received bytes remain to be read.
bool IsFinished(NetSocket& sock) {
  PollConnect(sock);
  return sock.state == Closed && BytesAvailable(sock) == 0;
}

// Replaces the listener in the record with the accepted connection. On false the handle and the
// state are still the listener's, so the call can be repeated.
bool AcceptConnection(uint16_t waitSeconds, NetSocket& sock) {
  const DeadlineClock clock = sock.options.clock;
  TickTime deadline = DeadlineAfterSeconds(waitSeconds, clock);
  bool ready;
  for (;;) {
    idle::WantAhead(sock.handle, POLLIN);  // the yield is part of the poll
    NetYield();
    ready = SelectNow(sock, true, false, false).read;
    // With no time to wait this is one poll, not a deadline the program waited for.
    if (ready || waitSeconds == 0 || DeadlinePassed(deadline, clock)) break;
  }
  if (!ready) return false;
  winsock::SOCKET accepted;
  // The family the listener was opened with decides which address structure accept fills.
  if (IsInet6(sock.remoteHost)) {
    winsock::sockaddr_in6 peer{};
    int length = sizeof peer;
    accepted = winsock::accept(sock.handle, &peer, &length);
    if (accepted == winsock::INVALID_SOCKET) return false;
    Ipv6Bytes from;
    std::copy(std::begin(peer.sin6_addr), std::end(peer.sin6_addr), from.begin());
    sock.remoteHost = Ipv6Host(from, peer.sin6_scope_id);
    sock.remotePort = peer.sin6_port;
  } else {
    winsock::sockaddr_in peer{};
    int length = sizeof peer;
    accepted = winsock::accept(sock.handle, &peer, &length);
    if (accepted == winsock::INVALID_SOCKET) return false;
    sock.remoteAddress = peer.sin_addr;
    sock.remotePort = peer.sin_port;
    sock.remoteHost = Ipv4Host(sock.remoteAddress);
  }
  // The listener is closed once accept has succeeded, so taking another connection needs a new
  // listener.
  winsock::closesocket(sock.handle);
  sock.handle = accepted;
  sock.state = Connected;
  return true;
}

void AbortSocket(NetSocket& sock) {
  // Linger on with zero seconds makes closesocket drop unsent data and reset the connection
  // instead of closing it in order. The state is left unchanged.
  winsock::linger reset{1, 0};
  winsock::setsockopt(sock.handle, winsock::SOL_SOCKET, winsock::SO_LINGER, &reset, sizeof reset);
  int result = winsock::closesocket(sock.handle);
  sock.lastError = LastNetError();
  if (result == 0) sock.handle = winsock::INVALID_SOCKET;  // see CloseSocket
}

// The record holds the port in network order: a stored 0x1500 comes back as 0x0015, port 21.
uint16_t LocalPort(const NetSocket& sock) { return SwapPortOrder(sock.localPort); }
