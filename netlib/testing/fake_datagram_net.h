#pragma once
// A scripted datagram network for the programs' tests: names come from tables, what is
// sent is recorded, and replies arrive a set number of clock counts after a given send
// (or at once, or from a hook that sees every send). The clock stands still until a wait
// looks at a deadline that has not passed: then it moves on by one count (a millisecond
// or a PC timer tick, as the options' clock), as a sleep would.
//
// Replies of the ICMP kind arrive on the raw ICMP socket; UDP replies on the datagram
// socket opened last. No socket is opened and no packet leaves the process.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "netlib/datagram_net.h"

// How a datagram went out.
enum class SentVia : uint8_t { Icmp, Udp, EchoProbe };

struct SentDatagram {
  SentVia via = SentVia::Icmp;
  uint8_t ttl = 0;
  NetAddress to;
  uint16_t port = 0;              // UDP: the destination port (host order)
  std::vector<uint8_t> payload;   // from the ICMP header on, or the UDP payload
  int64_t atNs = 0;               // the monotonic clock as it went out (not a reading)
};

struct FakeReply {
  std::vector<uint8_t> bytes;     // from the ICMP header on, or the UDP payload
  NetAddress from;
  uint16_t fromPort = 0;          // UDP: the source port (host order)
  bool udp = false;
  TickTime arrival = 0;           // the count at which it is queued
};

class FakeDatagramNet : public DatagramNet {
 public:
  // The sockets behave as opened with `options` (an unconnected raw socket for address 0
  // without connectsToAddressZero) and the clock counts on their clock.
  explicit FakeDatagramNet(const NetOptions& options = {});

  // Settings of the fake itself.
  bool sessionStarts = true;
  bool rawRefused = false;               // the raw ICMP socket is refused
  bool root = true;                      // may send back to back
  std::map<Text, NetAddress> hosts;      // host names that resolve (literals do anyway)
  std::map<NetAddress, Text> names;      // reverse lookups
  uint16_t lookupError = 11001;          // the host was not found
  TickTime now = 5000;                   // the clock's count
  TickTime sendCost = 0;                 // counts each send takes (a round trip)
  int64_t subCountNs = 0;                // the monotonic clock's offset within a count
  int64_t nsPerReading = 0;              // and its step on each reading
  std::function<void(TickTime)> onTick;  // after the clock moved on
  // After each send, with what went out (its scripted replies already queued): the
  // place for a peer that answers what it gets.
  std::function<void(FakeDatagramNet&, const SentDatagram&)> onSend;

  // What the program did.
  std::vector<SentDatagram> sent;
  int lookups = 0;                       // reverse lookups
  int openSockets = 0;                   // opened minus closed
  bool sessionEnded = false;
  struct Selection {
    winsock::HWND window = 0;
    uint16_t message = 0;
    uint32_t events = 0;
  } selected;                            // the last AsyncSelect

  // Queues a reply `delay` counts after send number `send` (counted from 1).
  void AnswerSend(int send, TickTime delay, FakeReply reply);
  // Queues a reply now.
  void Queue(FakeReply reply);
  // Replies queued and not yet read, whether arrived or not.
  size_t Pending() const { return queue_.size(); }

  bool NetStartup(const Text& ipText) override;
  void NetCleanup() override;
  void NetYield() override {}
  // IPv6 literals (a port after brackets), names from the table, else dotted quads (0 for
  // other names); a ":" and port give the port.
  void ResolveHostPort(const Text& text, NetAddress& addr, uint16_t& port) override;
  bool AddressToHostName(const NetAddress& addr, Text& name) override;
  uint16_t LookupError() override { return lookupError; }
  bool OpenIcmp(const NetAddress& remoteAddr, uint8_t protocol, NetSocket& sock) override;
  bool RawSocketRefused() override { return rawRefused; }
  bool OpenDatagram(const NetAddress& remoteAddr, uint16_t localPort, uint16_t remotePort,
                    NetSocket& sock) override;
  bool SendDatagram(const uint8_t* buffer, uint16_t length, uint16_t ttl,
                    NetSocket& sock) override;
  // Recorded; succeeds when no answer is waited for.
  bool SendEchoProbe(const NetAddress& addr, uint8_t ttl, uint16_t waitSeconds) override;
  // One reply that has arrived on the socket, without waiting.
  bool ReceiveDatagram(uint8_t* buffer, uint16_t length, uint16_t waitSeconds, uint16_t& got,
                       NetSocket& sock) override;
  void CloseSocket(NetSocket& sock) override;
  // Like the stack: a raw socket's count includes the IP header the read strips.
  uint16_t BytesAvailable(NetSocket& sock) override;
  void AsyncSelect(winsock::HWND window, uint16_t message, uint32_t events,
                   NetSocket& sock) override;
  TickTime ClockNow() override { return now; }
  TickTime DeadlineAfterMs(int32_t ms) override;
  bool DeadlinePassed(TickTime deadline) override;
  // The moment of the clock's count, plus subCountNs, plus nsPerReading per reading so far.
  int64_t MonotonicNs() override;
  bool MomentPassed(int64_t momentNs) override;
  bool MaySendBackToBack() override { return root; }

 private:
  void Sent(SentDatagram datagram);
  static void SetRemote(NetSocket& sock, const NetAddress& addr);
  void Enqueue(FakeReply reply);
  // The first reply arrived for the socket, or none.
  const FakeReply* Arrived(const NetSocket& sock) const;
  void MoveClockOn();
  // The monotonic clock without taking a reading.
  int64_t MomentNow() const;

  NetOptions options_;
  std::multimap<int, FakeReply> scripted_;  // by send number; arrival = delay
  std::vector<FakeReply> queue_;            // in arrival order
  winsock::SOCKET nextHandle_ = 100;
  winsock::SOCKET icmpHandle_ = winsock::INVALID_SOCKET;
  winsock::SOCKET udpHandle_ = winsock::INVALID_SOCKET;
  int64_t readings_ = 0;
};
