#pragma once
// The network of the stream programs (ferrix, tollan): the socket session, the name
// lookups, connecting, listening and accepting, and the operations and readiness of a
// connection. Programs use the library itself (LiveStreamNet); tests put the scripted
// network of netlib/testing/fake_stream_net.h here.
//
// Only the kernel-facing steps are virtual. The receive buffer, line reading and the
// sending of texts are built on them here, once, so that the program's bytes take the
// same way over either network (and a layer under the stream operations, such as TLS,
// changes none of it). An address travels as one value, never taken apart on the way.
#include <cstdint>
#include <functional>
#include <vector>

#include "netlib/address.h"
#include "netlib/net_address.h"
#include "netlib/netsocket.h"
#include "netlib/text.h"
#include "platform/tls/tls_client.h"

class StreamNet {
 public:
  virtual ~StreamNet() = default;

  // The session, and the yield of a wait that pumps the window system's messages.
  virtual bool NetStartup(const Text& ipText) = 0;
  virtual void NetCleanup() = 0;
  virtual void PumpMessages() = 0;

  // "host[:port]" to the host's addresses, best first (none: LookupError says why,
  // a Windows Sockets number, 0 when the text named no host at all). `port` is
  // changed only when the text names one. An IPv6 literal is one; a name gives its
  // IPv6 addresses too with the setting inet6.
  virtual std::vector<NetAddress> LookupHost(const Text& text, uint16_t& port) = 0;
  virtual uint16_t LookupError() = 0;
  // This host's own name for an address; false when it has none.
  virtual bool AddressToHostName(const NetAddress& addr, Text& name) = 0;
  // The local address the last connection was made from, in its family.
  virtual NetAddress LocalAddress() = 0;

  // Connects within the usual limit (30 s); false with the reason in sock.lastError.
  virtual bool Connect(const NetAddress& remote, uint16_t remotePort, NetSocket& sock) = 0;
  // Starts a connect that PollConnect then follows (state Connecting until decided).
  virtual bool StartConnect(const NetAddress& remote, uint16_t remotePort, NetSocket& sock) = 0;
  virtual void PollConnect(NetSocket& sock) = 0;
  // A listener of the family given, on every local address and a port of the stack's
  // choice (LocalPort(sock) names it).
  virtual bool Listen(AddressFamily family, NetSocket& sock) = 0;
  // The connection that came to a listener, in its place; waits up to waitSeconds
  // (0: one look).
  virtual bool Accept(uint16_t waitSeconds, NetSocket& sock) = 0;

  // One receive or send, each with its yield; what they did is in the record as the
  // library's calls leave it (state Closed at the end or on an error).
  virtual void ReceiveBytes(uint8_t* buffer, uint16_t length, uint16_t& got, NetSocket& sock) = 0;
  virtual void SendBytes(const uint8_t* buffer, uint16_t length, uint16_t& sent, uint8_t flags,
                         NetSocket& sock) = 0;
  // Readiness without a yield: bytes the stack holds; data or an end to read.
  virtual uint16_t BytesAvailable(NetSocket& sock) = 0;
  virtual bool Readable(NetSocket& sock) = 0;
  // The error a connect ended with (then cleared), else the record's last one.
  virtual uint16_t SocketError(NetSocket& sock) = 0;
  // Small sends gathered into large pieces for the kernel, or each sent as it comes.
  virtual void GatherSends(NetSocket& sock, bool on) = 0;
  // The orderly close (waiting for held bytes) and the abortive one (a reset). The
  // handle is released on success; the state is left to the caller.
  virtual void Close(NetSocket& sock) = 0;
  virtual void Abort(NetSocket& sock) = 0;

  // TLS under the stream operations: the handshake on a connected record with no
  // unread bytes, in steps that do not wait (Failed: the reason in one line); once it
  // is done, the record's bytes go through TLS and the operations stay the same. A
  // network without TLS refuses it (netlib/secure_stream.h has the live one).
  virtual bool BeginTls(NetSocket& sock, tls::Client& client, bool resume, Text& reason);
  virtual tls::Step StepTls(NetSocket& sock, tls::Client& client, Text& reason);
  virtual bool IsSecured(const NetSocket& sock);

  // Each address in turn until one connects, `trying` told of each before its attempt;
  // a failed attempt's socket is closed (with a reset when `abortive`) before the next.
  // `tried` is the last address tried; when none connected, sock.lastError is its error.
  bool ConnectInTurn(const std::vector<NetAddress>& addresses, uint16_t port, NetSocket& sock,
                     NetAddress& tried, bool abortive,
                     const std::function<void(const NetAddress&)>& trying);

  // On the steps above, as netlib/stream.h names them.
  bool IsConnected(NetSocket& sock);
  bool IsFinished(NetSocket& sock);
  uint16_t PendingBytes(NetSocket& sock);
  void TakePending(Text& text, NetSocket& sock);
  bool ReadLine(Text& line, uint8_t maxLen, uint16_t waitSeconds, bool& complete,
                NetSocket& sock);
  uint16_t SendText(const Text& text, uint8_t flags, NetSocket& sock);
  void SendLine(const Text& text, uint8_t flags, NetSocket& sock);
};

// The library's own calls; sockets open with `options`.
class LiveStreamNet : public StreamNet {
 public:
  explicit LiveStreamNet(const NetOptions& options) : options_(options) {}

  bool NetStartup(const Text& ipText) override;
  void NetCleanup() override;
  void PumpMessages() override;
  std::vector<NetAddress> LookupHost(const Text& text, uint16_t& port) override;
  uint16_t LookupError() override;
  bool AddressToHostName(const NetAddress& addr, Text& name) override;
  NetAddress LocalAddress() override;
  bool Connect(const NetAddress& remote, uint16_t remotePort, NetSocket& sock) override;
  bool StartConnect(const NetAddress& remote, uint16_t remotePort, NetSocket& sock) override;
  void PollConnect(NetSocket& sock) override;
  bool Listen(AddressFamily family, NetSocket& sock) override;
  bool Accept(uint16_t waitSeconds, NetSocket& sock) override;
  void ReceiveBytes(uint8_t* buffer, uint16_t length, uint16_t& got, NetSocket& sock) override;
  void SendBytes(const uint8_t* buffer, uint16_t length, uint16_t& sent, uint8_t flags,
                 NetSocket& sock) override;
  uint16_t BytesAvailable(NetSocket& sock) override;
  bool Readable(NetSocket& sock) override;
  uint16_t SocketError(NetSocket& sock) override;
  void GatherSends(NetSocket& sock, bool on) override;
  void Close(NetSocket& sock) override;
  void Abort(NetSocket& sock) override;

 private:
  NetOptions options_;
};
