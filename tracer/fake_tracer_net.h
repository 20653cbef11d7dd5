#pragma once
// A scripted network for the tracer's tests: ICMP messages arrive on the listening
// socket a set number of ticks after a given probe was sent, names come from a
// table, and the tick clock moves one tick each time a wait looks at its deadline.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "tracer/tracer_net.h"

struct FakeMessage {
  std::vector<uint8_t> bytes;  // from the ICMP header on
  IpAddress from = 0;
  uint32_t arrival = 0;        // tick at which it is queued on the listening socket
};

struct SentProbe {
  bool echo = false;     // an echo request, else a UDP datagram
  uint8_t ttl = 0;
  uint16_t port = 0;     // UDP: the connected destination port (host order)
  IpAddress to = 0;
  std::vector<uint8_t> payload;
};

class FakeTracerNet : public TracerNet {
 public:
  // Settings of the fake itself.
  bool sessionStarts = true;
  bool rawRefused = false;                    // the listening socket is refused
  std::map<Text, IpAddress> hosts;            // host names (and dotted quads) that resolve
  std::map<IpAddress, Text> names;            // reverse lookups
  uint32_t now = 5000;                        // the tick clock
  std::function<void(uint32_t)> onTick;       // called after the clock moved

  // What the trace did.
  std::vector<SentProbe> sent;
  int lookups = 0;
  int openSockets = 0;       // open minus closed
  bool sessionEnded = false;

  // Queues a message `delay` ticks after probe number `probe` (counted from 1) is sent.
  void AnswerProbe(int probe, uint32_t delay, std::vector<uint8_t> bytes, IpAddress from);
  // Queues a message now, unrelated to any probe.
  void Queue(std::vector<uint8_t> bytes, IpAddress from);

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
  // The tick clock's moment, and `nsPerReading` more for each reading made so far.
  int64_t MonotonicNs() override;
  int64_t nsPerReading = 0;

 private:
  void ProbeSent(SentProbe probe);
  const FakeMessage* Arrived() const;

  std::multimap<int, FakeMessage> scripted_;  // by probe number; arrival = delay
  std::vector<FakeMessage> queue_;            // in arrival order
  int nextHandle_ = 100;
  int64_t readings_ = 0;
  int listenHandle_ = -1;
};

// ICMP messages as a stack would deliver them, from the ICMP header on.
std::vector<uint8_t> TimeExceeded();
std::vector<uint8_t> Unreachable(uint8_t code);
std::vector<uint8_t> EchoReply();
// An error message with the IPv4 header of the datagram it is about, sent to `dest`.
std::vector<uint8_t> Quoting(std::vector<uint8_t> error, IpAddress dest);
