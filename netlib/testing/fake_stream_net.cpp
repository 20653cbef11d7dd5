/*
 * Plays a stream network in memory: servers and listeners live in tables, and each connection is
 * joined to a FakeStreamPeer that the test drives. A connect is only noted by StartConnect and
 * settled by PollConnect, which finds the server, makes the peer and runs its hook. From then on
 * ReceiveBytes drains what the peer has sent, and SendBytes hands over the client's bytes and lets
 * the peer answer at once. Sockets are tied to their connections by handle alone, so Close and
 * Abort mark the peer before Release drops that tie.
 */
#include "netlib/testing/fake_stream_net.h"

#include <algorithm>
#include <cstring>

#include "netlib/byte_order.h"
#include "netlib/address.h"
#include "netlib/session.h"
#include "netlib/testing/host_table.h"
#include "platform/wait/wait.h"

namespace {

constexpr uint16_t kTimedOut = 10060;

}  // namespace

void FakeStreamPeer::Sends(const std::string& bytes) {
  toClient_ += bytes;
  idle::Found();
}

void FakeStreamPeer::Closes() {
  // Bytes already sent stay readable; ReceiveBytes reports the end only once they are gone.
  closing_ = true;
  idle::Found();
}

void FakeStreamPeer::Resets(uint16_t error) {
  // Unlike a close, a reset throws away what the client has not read yet.
  toClient_.clear();
  resetError_ = error;
  idle::Found();
}

bool FakeStreamPeer::Ready() {
  // The hook may send, close or reset, so the state is looked at again below. It runs on each
  // check that finds nothing, whether from ReceiveBytes, BytesAvailable or Readable.
  if (toClient_.empty() && !closing_ && resetError_ == 0 && onDrained) onDrained(*this);
  return !toClient_.empty() || closing_ || resetError_ != 0;
}

FakeStreamNet::Peers& FakeStreamNet::Serve(const NetAddress& address, uint16_t port,
                                           std::function<void(FakeStreamPeer&)> onConnect) {
  // Serving the same endpoint again replaces the hook and keeps the peers it already has.
  Server& server = servers_[{address, port}];
  server.onConnect = std::move(onConnect);
  return server.peers;
}

std::shared_ptr<FakeStreamPeer> FakeStreamNet::ConnectToListener(uint16_t port) {
  for (auto& [handle, conn] : connections_) {
    // A listener has no peer of its own; those who connect wait in its list, first come first
    // served, until Accept.
    if (conn.peer == nullptr && conn.listenPort == port) {
      auto peer = std::make_shared<FakeStreamPeer>();
      conn.waiting.push_back(peer);
      idle::Found();
      return peer;
    }
  }
  return nullptr;
}

FakeStreamPeer* FakeStreamNet::PeerOf(const NetSocket& sock) {
  Connection* conn = Find(sock);
  return conn != nullptr ? conn->peer.get() : nullptr;
}

bool FakeStreamNet::NetStartup(const Text&) {
  started = sessionStarts;
  return sessionStarts;
}

void FakeStreamNet::NetCleanup() { cleanedUp = true; }

// The wait's yield, with its pumps, as the library's; nothing of the fake's own is in it.
void FakeStreamNet::PumpMessages() { ::PumpMessages(); }

std::vector<NetAddress> FakeStreamNet::LookupHost(const Text& text, uint16_t& port) {
  bool unknown = false;
  NetAddress addr = LookupInHostTable(hosts, text, port, unknown);
  // Written on each lookup, so a name that is found clears the error of an earlier one.
  lastLookupError_ = unknown ? lookupError : 0;
  if (IsNoAddress(addr)) return {};
  return {addr};
}

bool FakeStreamNet::AddressToHostName(const NetAddress& addr, Text& name) {
  auto known = names.find(addr);
  if (known == names.end()) return false;
  name = known->second;
  return true;
}

FakeStreamNet::Connection* FakeStreamNet::Find(const NetSocket& sock) {
  auto found = connections_.find(sock.handle);
  return found != connections_.end() ? &found->second : nullptr;
}

NetSocket& FakeStreamNet::Opened(NetSocket& sock, const NetAddress& remote,
                                 uint16_t remotePort) {
  sock.handle = nextHandle_++;
  sock.lastError = 0;
  // The IPv4 fields hold only IPv4 addresses, as the library's do.
  sock.localHost = localAddress;
  sock.localAddress = IsInet6(localAddress) ? 0 : localAddress.ipv4;
  // Ports are in network order in the socket but in host order in the Connection, which is what
  // the server table is searched by.
  sock.localPort = SwapPortOrder(nextPort_++);
  sock.remoteHost = remote;
  sock.remoteAddress = IsInet6(remote) ? 0 : remote.ipv4;
  sock.remotePort = SwapPortOrder(remotePort);
  // Drops whatever an earlier use of this NetSocket left in its receive buffer.
  sock.rxRead = 0;
  sock.rxFill = 0;
  Connection& conn = connections_[sock.handle];
  conn.remote = remote;
  conn.remotePort = remotePort;
  return sock;
}

void FakeStreamNet::Decide(NetSocket& sock, Connection& conn) {
  // Cleared first, so a connect is settled once, whichever way it goes.
  conn.pendingDecision = false;
  auto server = servers_.find({conn.remote, conn.remotePort});
  if (server == servers_.end()) {
    sock.state = Closed;
    sock.lastError = refusal;
    return;
  }
  conn.peer = std::make_shared<FakeStreamPeer>();
  server->second.peers.push_back(conn.peer);
  // The peer is attached and the socket connected before the hook runs, so a greeting sent from
  // onConnect is there for the first receive.
  sock.state = Connected;
  if (server->second.onConnect) server->second.onConnect(*conn.peer);
}

bool FakeStreamNet::Connect(const NetAddress& remote, uint16_t remotePort, NetSocket& sock) {
  if (!StartConnect(remote, remotePort, sock)) return false;
  // One poll is enough, as nothing here takes time: a state still Connecting means the endpoint is
  // silent.
  PollConnect(sock);
  if (sock.state == Connecting) {  // a silent endpoint: the time limit
    sock.lastError = kTimedOut;
    return false;
  }
  return sock.state == Connected;
}

bool FakeStreamNet::StartConnect(const NetAddress& remote, uint16_t remotePort,
                                 NetSocket& sock) {
  // Recorded before the outcome is known, so refused and silent attempts are listed too.
  connects.emplace_back(remote, remotePort);
  Opened(sock, remote, remotePort);
  sock.state = Connecting;
  Find(sock)->pendingDecision = true;
  return true;
}

void FakeStreamNet::PollConnect(NetSocket& sock) {
  PumpMessages();
  Connection* conn = Find(sock);
  // Polling a settled or unknown socket does nothing, so callers may go on polling.
  if (conn == nullptr || !conn->pendingDecision || sock.state != Connecting) return;
  for (const auto& endpoint : silent_)
    if (endpoint == std::make_pair(conn->remote, conn->remotePort)) return;
  Decide(sock, *conn);
  idle::Found();
}

bool FakeStreamNet::Listen(AddressFamily family, NetSocket& sock) {
  listens.push_back(family);
  Opened(sock, NoAddress(family), 0);
  // Kept in host order, the form ConnectToListener compares with.
  Find(sock)->listenPort = SwapPortOrder(sock.localPort);
  sock.state = Listening;
  return true;
}

bool FakeStreamNet::Accept(uint16_t, NetSocket& sock) {
  PumpMessages();
  Connection* conn = Find(sock);
  if (conn == nullptr || conn->waiting.empty()) return false;
  // This copy keeps the peer alive, since the erase below destroys conn and its waiting list.
  std::shared_ptr<FakeStreamPeer> peer = conn->waiting.front();
  connections_.erase(sock.handle);
  Connection& accepted = connections_[nextHandle_];
  accepted.peer = peer;
  // The listening socket itself becomes the connection under a new handle. Its listener is gone,
  // so ConnectToListener finds nothing on that port until another Listen.
  sock.handle = nextHandle_++;
  sock.state = Connected;
  idle::Found();
  return true;
}

void FakeStreamNet::ReceiveBytes(uint8_t* buffer, uint16_t length, uint16_t& got,
                                 NetSocket& sock) {
  PumpMessages();
  got = 0;
  if (length == 0) return;
  FakeStreamPeer* peer = PeerOf(sock);
  if (peer == nullptr || !peer->Ready()) return;
  // A reset comes before data, and data before the end. With 10 bytes queued, a closing peer and a
  // length of 4, the calls give 4, 4 and 2, then 0 with the socket Closed.
  if (peer->resetError_ != 0) {
    sock.lastError = peer->resetError_;
    sock.state = Closed;
    return;
  }
  if (peer->toClient_.empty()) {
    if (peer->closing_) sock.state = Closed;  // the end: a receive of 0
    return;
  }
  got = uint16_t(std::min<std::size_t>(length, peer->toClient_.size()));
  std::memcpy(buffer, peer->toClient_.data(), got);
  peer->toClient_.erase(0, got);
  idle::Found();
}

void FakeStreamNet::SendBytes(const uint8_t* buffer, uint16_t length, uint16_t& sent,
                              uint8_t flags, NetSocket& sock) {
  PumpMessages();
  sent = 0;
  if (length == 0) return;
  FakeStreamPeer* peer = PeerOf(sock);
  // A peer that is closing still takes bytes, until a receive has seen the end and set the state
  // to Closed.
  if (peer == nullptr || sock.state != Connected) return;
  if (peer->resetError_ != 0) {
    sock.lastError = peer->resetError_;
    sock.state = Closed;
    return;
  }
  std::string bytes(reinterpret_cast<const char*>(buffer), length);
  // The whole buffer is taken in one go; sent is either length or 0.
  sent = length;
  (flags == kUrgentData ? peer->urgent_ : peer->received_) += bytes;
  peer->sends_.push_back(bytes);
  idle::Found();
  // Runs after the bytes are stored, so the hook finds them in the peer and its answer is readable
  // straight away.
  if (peer->onReceive) peer->onReceive(*peer, bytes);
}

uint16_t FakeStreamNet::BytesAvailable(NetSocket& sock) {
  FakeStreamPeer* peer = PeerOf(sock);
  if (peer == nullptr || !peer->Ready()) return 0;
  // Capped rather than cut to 16 bits: 70000 waiting bytes read as 65535, not 4464.
  return uint16_t(std::min<std::size_t>(peer->toClient_.size(), UINT16_MAX));
}

bool FakeStreamNet::Readable(NetSocket& sock) {
  FakeStreamPeer* peer = PeerOf(sock);
  // Also true for a close or reset with no bytes waiting, where BytesAvailable gives 0, so the
  // reader goes on to receive and learns of it.
  return peer != nullptr && peer->Ready();
}

void FakeStreamNet::Release(NetSocket& sock) {
  connections_.erase(sock.handle);
  // With the handle invalid, a repeated Close finds no peer and changes nothing.
  sock.handle = winsock::INVALID_SOCKET;
}

void FakeStreamNet::Close(NetSocket& sock) {
  if (FakeStreamPeer* peer = PeerOf(sock)) peer->closedByClient_ = true;
  Release(sock);
}

void FakeStreamNet::Abort(NetSocket& sock) {
  if (FakeStreamPeer* peer = PeerOf(sock)) {
    peer->closedByClient_ = true;
    peer->resetByClient_ = true;
  }
  Release(sock);
}
