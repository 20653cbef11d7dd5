#pragma once
// The library calls knockle makes: its session, the name lookup, the ICMP socket and
// the millisecond clock. The program uses the library itself (LivePingNet); tests put
// a scripted network here.
#include <cstdint>

#include "netlib/address.h"
#include "netlib/deadline.h"
#include "netlib/netsocket.h"
#include "netlib/text.h"

class PingNet {
 public:
  virtual ~PingNet() = default;

  virtual bool NetStartup(const Text& ipText) = 0;
  virtual void NetCleanup() = 0;
  virtual void NetYield() = 0;
  virtual void ResolveHostPort(const Text& text, IpAddress& addr, uint16_t& port) = 0;
  // After a lookup: why it gave no address (a Windows Sockets number, 0 for none).
  virtual uint16_t LookupError() = 0;

  virtual bool OpenIcmp(IpAddress remoteAddr, uint8_t protocol, NetSocket& sock) = 0;
  // After a failed open: the system refused the raw socket for lack of the right to it.
  virtual bool RawSocketRefused() = 0;
  virtual bool SendDatagram(const uint8_t* buffer, uint16_t length, uint16_t ttl,
                            NetSocket& sock) = 0;
  virtual bool ReceiveDatagram(uint8_t* buffer, uint16_t length, uint16_t waitSeconds,
                               uint16_t& got, NetSocket& sock) = 0;
  virtual void CloseSocket(NetSocket& sock) = 0;

  // The millisecond tick count and the deadlines on it.
  virtual TickTime TickCount() = 0;
  virtual TickTime DeadlineAfterMs(int32_t ms) = 0;
  virtual bool DeadlinePassed(TickTime deadline) = 0;
  // The monotonic clock, read afresh, in nanoseconds; and whether it has reached a moment
  // (one not reached is what the round waits for).
  virtual int64_t MonotonicNs() = 0;
  virtual bool MomentPassed(int64_t momentNs) = 0;
  // Root may send back to back; any other user waits 2 ms between requests.
  virtual bool MaySendBackToBack() = 0;
};

// The library's own calls; the socket opens with `options`.
class LivePingNet : public PingNet {
 public:
  explicit LivePingNet(const NetOptions& options) : options_(options) {}
  bool NetStartup(const Text& ipText) override;
  void NetCleanup() override;
  void NetYield() override;
  void ResolveHostPort(const Text& text, IpAddress& addr, uint16_t& port) override;
  uint16_t LookupError() override;
  bool OpenIcmp(IpAddress remoteAddr, uint8_t protocol, NetSocket& sock) override;
  bool RawSocketRefused() override;
  bool SendDatagram(const uint8_t* buffer, uint16_t length, uint16_t ttl,
                    NetSocket& sock) override;
  bool ReceiveDatagram(uint8_t* buffer, uint16_t length, uint16_t waitSeconds, uint16_t& got,
                       NetSocket& sock) override;
  void CloseSocket(NetSocket& sock) override;
  TickTime TickCount() override;
  TickTime DeadlineAfterMs(int32_t ms) override;
  bool DeadlinePassed(TickTime deadline) override;
  int64_t MonotonicNs() override;
  bool MomentPassed(int64_t momentNs) override;
  bool MaySendBackToBack() override;

 private:
  NetOptions options_;
};
