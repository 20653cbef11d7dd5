/*
 * Joins the shared stream buffer code to a network object, and implements that object's
 * kernel-facing steps with the library's own calls. Line reading, pending bytes and text sending
 * go through stream_buffer, which calls back into the virtual ReceiveBytes and SendBytes, so a
 * replaced network sees the same sequence of steps. The connection's state, last error and buffer
 * indexes live in the NetSocket that the caller passes to each step. LiveStreamNet adds the
 * options its sockets are opened with. A connect is either waited for in Connect, or begun with
 * StartConnect and followed with PollConnect.
 */
#include "netlib/stream_net.h"

#include "netlib/datagram.h"
#include "netlib/netconfig.h"
#include "netlib/resolve.h"
#include "netlib/session.h"
#include "netlib/stream.h"
#include "netlib/stream_buffer.h"

namespace {

// The lambda holds the network by reference, so it must not outlive the call it is made for. Its
// call is virtual and reaches the derived network's receive.
auto ReceiveOf(StreamNet& net) {
  return [&net](uint8_t* buffer, uint16_t length, uint16_t& got, NetSocket& sock) {
    net.ReceiveBytes(buffer, length, got, sock);
  };
}

auto SendOf(StreamNet& net) {
  return [&net](const uint8_t* buffer, uint16_t length, uint16_t& sent, uint8_t flags,
                NetSocket& sock) { net.SendBytes(buffer, length, sent, flags, sock); };
}

}  // namespace

// With an empty list it returns false and leaves `tried` and the record untouched. After a last
// failed attempt the socket is not closed, so its handle and error stay for the caller.
bool StreamNet::ConnectInTurn(const std::vector<NetAddress>& addresses, uint16_t port,
                              NetSocket& sock, NetAddress& tried, bool abortive,
                              const std::function<void(const NetAddress&)>& trying) {
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    // The test on i leaves alone a handle the record already had before the first attempt.
    if (i > 0 && HasHandle(sock)) {  // the attempt before
      if (abortive) {
        Abort(sock);
      } else {
        Close(sock);
      }
      // Close and Abort release the handle on success only and leave the state alone, so both are
      // reset here before the record is used for the next address.
      DropHandle(sock);
      sock.state = Closed;
    }
    tried = addresses[i];
    trying(tried);
    if (Connect(tried, port, sock)) return true;
  }
  return false;
}

bool StreamNet::IsConnected(NetSocket& sock) {
  PollConnect(sock);
  return sock.state == Connected;
}

bool StreamNet::IsFinished(NetSocket& sock) {
  PollConnect(sock);
  return sock.state == Closed && BytesAvailable(sock) == 0;
}

uint16_t StreamNet::PendingBytes(NetSocket& sock) {
  return stream_buffer::PendingBytes(sock, ReceiveOf(*this));
}

void StreamNet::TakePending(Text& text, NetSocket& sock) {
  stream_buffer::TakePending(text, sock, ReceiveOf(*this));
}

bool StreamNet::ReadLine(Text& line, uint8_t maxLen, uint16_t waitSeconds, bool& complete,
                         NetSocket& sock) {
  return stream_buffer::ReadLine(line, maxLen, waitSeconds, complete, sock, ReceiveOf(*this));
}

uint16_t StreamNet::SendText(const Text& text, uint8_t flags, NetSocket& sock) {
  return stream_buffer::SendText(text, flags, sock, SendOf(*this));
}

void StreamNet::SendLine(const Text& text, uint8_t flags, NetSocket& sock) {
  stream_buffer::SendLine(text, flags, sock, SendOf(*this));
}

// The leading :: picks the library's function; without it the name would find this member and call
// itself without end.
bool LiveStreamNet::NetStartup(const Text& ipText) { return ::NetStartup(ipText); }
void LiveStreamNet::NetCleanup() { ::NetCleanup(); }
void LiveStreamNet::PumpMessages() { ::PumpMessages(); }

// The lookup's own result is not looked at: a failure shows as an empty list, and LookupError then
// gives the reason.
std::vector<NetAddress> LiveStreamNet::LookupHost(const Text& text, uint16_t& port) {
  std::vector<NetAddress> addresses;
  ::ResolveHostPortAll(text, addresses, port);
  return addresses;
}

uint16_t LiveStreamNet::LookupError() { return LastNetError(); }

bool LiveStreamNet::AddressToHostName(const NetAddress& addr, Text& name) {
  return ::AddressToHostName(addr, name);
}

// ::PollConnect sets this value when a connect is decided, so a later connection replaces it.
NetAddress LiveStreamNet::LocalAddress() { return NetConfig.localHost; }

bool LiveStreamNet::Connect(const NetAddress& remote, uint16_t remotePort, NetSocket& sock) {
  return ConnectStream(remote, 0, remotePort, false, sock, options_);
}

// The same open as Connect makes, without the wait. The buffer indexes are cleared here because
// ConnectStream, which does it otherwise, is not called.
bool LiveStreamNet::StartConnect(const NetAddress& remote, uint16_t remotePort,
                                 NetSocket& sock) {
  bool opened = OpenSocket(remote, 0, remotePort, kSockStream, false, sock, options_);
  sock.rxRead = 0;
  sock.rxFill = 0;
  return opened;
}

void LiveStreamNet::PollConnect(NetSocket& sock) { ::PollConnect(sock); }

bool LiveStreamNet::Listen(AddressFamily family, NetSocket& sock) {
  // The address carries just the family, and local port 0 leaves the choice of port to the stack.
  return ConnectStream(NoAddress(family), 0, 0, true, sock, options_);
}

bool LiveStreamNet::Accept(uint16_t waitSeconds, NetSocket& sock) {
  return AcceptConnection(waitSeconds, sock);
}

void LiveStreamNet::ReceiveBytes(uint8_t* buffer, uint16_t length, uint16_t& got,
                                 NetSocket& sock) {
  ::ReceiveBytes(buffer, length, got, sock);
}

void LiveStreamNet::SendBytes(const uint8_t* buffer, uint16_t length, uint16_t& sent,
                              uint8_t flags, NetSocket& sock) {
  SendBytesFlags(buffer, length, sent, flags, sock);
}

uint16_t LiveStreamNet::BytesAvailable(NetSocket& sock) { return ::BytesAvailable(sock); }

// A connection the peer has closed also selects as readable, so true does not promise that there
// are bytes.
bool LiveStreamNet::Readable(NetSocket& sock) {
  winsock::fd_set readSet;
  winsock::FD_ZERO(readSet);
  winsock::FD_SET(sock.handle, readSet);
  winsock::timeval poll{0, 0};
  return winsock::select(64, &readSet, nullptr, nullptr, &poll) > 0 &&
         winsock::FD_ISSET(sock.handle, readSet);
}

uint16_t LiveStreamNet::SocketError(NetSocket& sock) {
  int error = 0;
  int length = sizeof error;
  // Reading SO_ERROR clears it, so a second call falls back to the record's lastError, as does a
  // failed getsockopt.
  if (winsock::getsockopt(sock.handle, winsock::SOL_SOCKET, winsock::SO_ERROR, &error,
                          &length) != 0 ||
      error == 0)
    error = sock.lastError;
  return uint16_t(error);
}

void LiveStreamNet::GatherSends(NetSocket& sock, bool on) {
  int value = on ? 1 : 0;
  winsock::setsockopt(sock.handle, winsock::SOL_SOCKET, winsock::SO_GATHER_SENDS, &value,
                      sizeof value);
}

void LiveStreamNet::Close(NetSocket& sock) { CloseSocket(sock); }
void LiveStreamNet::Abort(NetSocket& sock) { AbortSocket(sock); }

// The answer of a network that does not override the TLS steps, LiveStreamNet included: the
// handshake fails with a reason, and IsSecured stays false.
bool StreamNet::BeginTls(NetSocket&, tls::Client&, bool, Text& reason) {
  reason = "no TLS on this network";
  return false;
}

tls::Step StreamNet::StepTls(NetSocket&, tls::Client&, Text& reason) {
  reason = "no TLS on this network";
  return tls::Step::Failed;
}

bool StreamNet::IsSecured(const NetSocket&) { return false; }
