#pragma once
// The network of the datagram programs (knockle, waystep, seekwell): the socket session,
// name lookups, raw ICMP and UDP sockets with their readiness, and the clock their waits
// count on. Programs use the library itself (LiveDatagramNet); tests put the scripted
// network of netlib/testing/fake_datagram_net.h here.
//
// An address travels as one value of either family (NetAddress, and the socket record's
// remote host), never taken apart on the way: an IPv4 address is one as it is.
#include <cstdint>

#include "netlib/address.h"
#include "netlib/deadline.h"
#include "netlib/net_address.h"
#include "netlib/netsocket.h"
#include "netlib/text.h"

class DatagramNet {
 public:
  virtual ~DatagramNet() = default;

  // The session, and the yield of a wait that pumps the window system's messages.
  virtual bool NetStartup(const Text& ipText) = 0;
  virtual void NetCleanup() = 0;
  virtual void NetYield() = 0;

  // Lookups; after one that gave no address, why (a Windows Sockets number, 0 for none).
  // An IPv6 literal always; a name to its IPv6 addresses too with the setting inet6 (the
  // resolver's first address is the one given).
  virtual void ResolveHostPort(const Text& text, NetAddress& addr, uint16_t& port) = 0;
  virtual bool AddressToHostName(const NetAddress& addr, Text& name) = 0;
  virtual uint16_t LookupError() = 0;

  // Sockets, in the family of the address given. After a failed raw open: whether the
  // system refused it for lack of the right. Protocol 1 (ICMP) is ICMPv6 for an IPv6
  // address; "no address" of a family (NoAddress) opens an unconnected socket of it.
  virtual bool OpenIcmp(const NetAddress& remoteAddr, uint8_t protocol, NetSocket& sock) = 0;
  virtual bool RawSocketRefused() = 0;
  virtual bool OpenDatagram(const NetAddress& remoteAddr, uint16_t localPort,
                            uint16_t remotePort, NetSocket& sock) = 0;
  // ttl 0 leaves the socket's own.
  virtual bool SendDatagram(const uint8_t* buffer, uint16_t length, uint16_t ttl,
                            NetSocket& sock) = 0;
  // An echo request on a socket of its own (its answer waited for up to waitSeconds);
  // ICMPv6's for an IPv6 address, ttl then its hop limit.
  virtual bool SendEchoProbe(const NetAddress& addr, uint8_t ttl, uint16_t waitSeconds) = 0;
  virtual bool ReceiveDatagram(uint8_t* buffer, uint16_t length, uint16_t waitSeconds,
                               uint16_t& got, NetSocket& sock) = 0;
  virtual void CloseSocket(NetSocket& sock) = 0;

  // Readiness: the bytes waiting (0 is what the wait then waits for), or, for a window,
  // a message posted to it when the events come.
  virtual uint16_t BytesAvailable(NetSocket& sock) = 0;
  virtual void AsyncSelect(winsock::HWND window, uint16_t message, uint32_t events,
                           NetSocket& sock) = 0;

  // The clock of the waits (the options' deadline clock): its count now, a deadline on
  // it, and whether that has passed.
  virtual TickTime ClockNow() = 0;
  virtual TickTime DeadlineAfterMs(int32_t ms) = 0;
  virtual bool DeadlinePassed(TickTime deadline) = 0;
  // The monotonic clock, read afresh, in nanoseconds; and whether it has reached a
  // moment (one not reached is what the round waits for).
  virtual int64_t MonotonicNs() = 0;
  virtual bool MomentPassed(int64_t momentNs) = 0;

  // Root may send raw requests back to back; any other user is held to a spacing.
  virtual bool MaySendBackToBack() = 0;
};

// The library's own calls: sockets open with `options`, deadlines count on their clock.
class LiveDatagramNet final : public DatagramNet {
 public:
  explicit LiveDatagramNet(const NetOptions& options) : options_(options) {}

  bool NetStartup(const Text& ipText) override;
  void NetCleanup() override;
  void NetYield() override;
  void ResolveHostPort(const Text& text, NetAddress& addr, uint16_t& port) override;
  bool AddressToHostName(const NetAddress& addr, Text& name) override;
  uint16_t LookupError() override;
  bool OpenIcmp(const NetAddress& remoteAddr, uint8_t protocol, NetSocket& sock) override;
  bool RawSocketRefused() override;
  bool OpenDatagram(const NetAddress& remoteAddr, uint16_t localPort, uint16_t remotePort,
                    NetSocket& sock) override;
  bool SendDatagram(const uint8_t* buffer, uint16_t length, uint16_t ttl,
                    NetSocket& sock) override;
  bool SendEchoProbe(const NetAddress& addr, uint8_t ttl, uint16_t waitSeconds) override;
  bool ReceiveDatagram(uint8_t* buffer, uint16_t length, uint16_t waitSeconds, uint16_t& got,
                       NetSocket& sock) override;
  void CloseSocket(NetSocket& sock) override;
  uint16_t BytesAvailable(NetSocket& sock) override;
  void AsyncSelect(winsock::HWND window, uint16_t message, uint32_t events,
                   NetSocket& sock) override;
  TickTime ClockNow() override;
  TickTime DeadlineAfterMs(int32_t ms) override;
  bool DeadlinePassed(TickTime deadline) override;
  int64_t MonotonicNs() override;
  bool MomentPassed(int64_t momentNs) override;
  bool MaySendBackToBack() override;

 private:
  NetOptions options_;
};
