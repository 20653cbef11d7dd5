#pragma once
// The library calls the trace makes: the sockets, name lookups and the tick clock.
// The program uses the library itself (LiveTracerNet); tests put a scripted network here.
#include <cstdint>

#include "netlib/address.h"
#include "netlib/deadline.h"
#include "netlib/netsocket.h"
#include "netlib/text.h"

class TracerNet {
 public:
  virtual ~TracerNet() = default;

  virtual bool NetStartup(const Text& ipText) = 0;
  virtual void NetCleanup() = 0;
  virtual void ResolveHostPort(const Text& text, IpAddress& addr, uint16_t& port) = 0;
  virtual bool AddressToHostName(IpAddress addr, Text& name) = 0;
  // After a lookup that gave no address: why (a Windows Sockets number, 0 for none).
  virtual uint16_t LookupError() = 0;

  virtual bool OpenIcmp(IpAddress remoteAddr, uint8_t protocol, NetSocket& sock) = 0;
  // After a failed open: the system refused the raw socket for lack of the right to it.
  virtual bool RawSocketRefused() = 0;
  virtual bool OpenDatagram(IpAddress remoteAddr, uint16_t localPort, uint16_t remotePort,
                            NetSocket& sock) = 0;
  virtual bool SendDatagram(const uint8_t* buffer, uint16_t length, uint16_t ttl,
                            NetSocket& sock) = 0;
  virtual bool SendEchoProbe(IpAddress addr, uint8_t ttl, uint16_t waitSeconds) = 0;
  virtual uint16_t BytesAvailable(NetSocket& sock) = 0;
  virtual bool ReceiveDatagram(uint8_t* buffer, uint16_t length, uint16_t waitSeconds,
                               uint16_t& got, NetSocket& sock) = 0;
  virtual void CloseSocket(NetSocket& sock) = 0;

  // The deadline clock: PC timer ticks.
  virtual uint32_t ClockTicks() = 0;
  virtual bool DeadlinePassed(TickTime deadline) = 0;
  // The monotonic clock, read afresh, in nanoseconds (the precise probe times).
  virtual int64_t MonotonicNs() = 0;
};

// The library's own calls.
class LiveTracerNet : public TracerNet {
 public:
  // Opens the sockets with `options`; the deadlines count on their clock.
  explicit LiveTracerNet(const NetOptions& options) : options_(options) {}
  bool NetStartup(const Text& ipText) override;
  void NetCleanup() override;
  void ResolveHostPort(const Text& text, IpAddress& addr, uint16_t& port) override;
  bool AddressToHostName(IpAddress addr, Text& name) override;
  uint16_t LookupError() override;
  bool OpenIcmp(IpAddress remoteAddr, uint8_t protocol, NetSocket& sock) override;
  bool RawSocketRefused() override;
  bool OpenDatagram(IpAddress remoteAddr, uint16_t localPort, uint16_t remotePort,
                    NetSocket& sock) override;
  bool SendDatagram(const uint8_t* buffer, uint16_t length, uint16_t ttl,
                    NetSocket& sock) override;
  bool SendEchoProbe(IpAddress addr, uint8_t ttl, uint16_t waitSeconds) override;
  uint16_t BytesAvailable(NetSocket& sock) override;
  bool ReceiveDatagram(uint8_t* buffer, uint16_t length, uint16_t waitSeconds, uint16_t& got,
                       NetSocket& sock) override;
  void CloseSocket(NetSocket& sock) override;
  uint32_t ClockTicks() override;
  bool DeadlinePassed(TickTime deadline) override;
  int64_t MonotonicNs() override;

 private:
  NetOptions options_;
};
