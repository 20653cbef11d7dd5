/*
 * Plays a datagram network in memory, with sends, replies and waits all timed by one count, now.
 * Each send passes through Sent, which records it and moves its scripted replies into queue_ with
 * their arrival counts. BytesAvailable and ReceiveDatagram both ask Arrived whether a reply of the
 * socket's kind is due, so they agree on what can be read. A reply must be scripted before the
 * send it answers, because Sent looks the script up once, while recording that send.
 */
#include "netlib/testing/fake_datagram_net.h"

#include <algorithm>
#include <cstring>

#include "netlib/testing/host_table.h"
#include "platform/clock/clock.h"
#include "platform/wait/wait.h"

namespace {

// Swapping twice gives the port back, so one function serves both directions: 1525 is 0x05F5 and
// becomes 0xF505.
uint16_t SwapPortOrder(uint16_t port) { return uint16_t((port >> 8) | (port << 8)); }

constexpr uint16_t kIpHeaderLength = 20;  // IPv4's; a raw IPv6 socket gets none

}  // namespace

FakeDatagramNet::FakeDatagramNet(const NetOptions& options) : options_(options) {}

void FakeDatagramNet::AnswerSend(int send, TickTime delay, FakeReply reply) {
  // Until the send happens this holds the delay, not a count; Sent adds the clock to it.
  reply.arrival = delay;
  scripted_.emplace(send, std::move(reply));
}

void FakeDatagramNet::Queue(FakeReply reply) {
  reply.arrival = now;
  Enqueue(std::move(reply));
}

void FakeDatagramNet::Enqueue(FakeReply reply) {
  // upper_bound puts a reply behind those with the same arrival, so equal counts are read in the
  // order queued. Comparing by signed difference keeps the order when the count wraps.
  auto at = std::upper_bound(queue_.begin(), queue_.end(), reply.arrival,
                             [](TickTime t, const FakeReply& q) { return int32_t(t - q.arrival) < 0; });
  queue_.insert(at, std::move(reply));
}

bool FakeDatagramNet::NetStartup(const Text&) { return sessionStarts; }
void FakeDatagramNet::NetCleanup() { sessionEnded = true; }

void FakeDatagramNet::ResolveHostPort(const Text& text, NetAddress& addr, uint16_t& port) {
  bool unknown = false;
  addr = LookupInHostTable(hosts, text, port, unknown);
}

bool FakeDatagramNet::AddressToHostName(const NetAddress& addr, Text& name) {
  ++lookups;
  auto it = names.find(addr);
  // An unknown address empties the name rather than leaving the caller's old one.
  name = it == names.end() ? Text() : it->second;
  return !name.empty();
}

void FakeDatagramNet::SetRemote(NetSocket& sock, const NetAddress& addr) {
  sock.remoteHost = addr;
  sock.remoteAddress = IsInet6(addr) ? 0 : addr.ipv4;
  sock.localHost = NoAddress(addr.family);
}

bool FakeDatagramNet::OpenIcmp(const NetAddress& remoteAddr, uint8_t, NetSocket& sock) {
  // Set before the refusal, so a refused socket fails the handle checks in sending and receiving.
  sock.handle = winsock::INVALID_SOCKET;
  if (rawRefused) return false;
  sock.handle = icmpHandle_ = nextHandle_++;
  SetRemote(sock, remoteAddr);
  sock.options = options_;
  // Counted even when the result below is false for address 0: that socket is open and still has
  // to be closed.
  ++openSockets;
  // As the library: address 0 leaves the socket open and unconnected unless it connects there.
  return !IsNoAddress(remoteAddr) || options_.connectsToAddressZero;
}

bool FakeDatagramNet::OpenDatagram(const NetAddress& remoteAddr, uint16_t, uint16_t remotePort,
                                   NetSocket& sock) {
  sock.handle = udpHandle_ = nextHandle_++;
  SetRemote(sock, remoteAddr);
  // The socket keeps its port in network order; SendDatagram swaps it back for the record.
  sock.remotePort = SwapPortOrder(remotePort);
  sock.state = Connecting;
  sock.options = options_;
  ++openSockets;
  return true;
}

bool FakeDatagramNet::SendDatagram(const uint8_t* buffer, uint16_t length, uint16_t ttl,
                                   NetSocket& sock) {
  if (sock.handle == winsock::INVALID_SOCKET) return false;
  bool udp = sock.handle != icmpHandle_;
  Sent({udp ? SentVia::Udp : SentVia::Icmp, uint8_t(ttl), sock.remoteHost,
        udp ? SwapPortOrder(sock.remotePort) : uint16_t(0),
        std::vector<uint8_t>(buffer, buffer + length)});
  return true;
}

bool FakeDatagramNet::SendEchoProbe(const NetAddress& addr, uint8_t ttl, uint16_t waitSeconds) {
  Sent({SentVia::EchoProbe, ttl, addr, 0, {}});
  return waitSeconds == 0;
}

// A send makes the round productive, as the socket layer's does.
void FakeDatagramNet::Sent(SentDatagram datagram) {
  idle::Found();
  // Stamped before sendCost is added, so atNs is the moment the send began.
  datagram.atNs = MomentNow();
  sent.push_back(std::move(datagram));
  now += sendCost;
  // The datagram is already in the list, so its size is the send's number, counted from 1. With
  // now at 5000, a sendCost of 3 and a delay of 2, the reply arrives at 5005.
  auto [first, last] = scripted_.equal_range(int(sent.size()));
  for (auto it = first; it != last; ++it) {
    // Works on a copy, as the script's entry must keep its delay.
    FakeReply reply = it->second;
    reply.arrival += now;
    Enqueue(std::move(reply));
  }
  if (onSend) onSend(*this, sent.back());
}

const FakeReply* FakeDatagramNet::Arrived(const NetSocket& sock) const {
  if (sock.handle == winsock::INVALID_SOCKET) return nullptr;
  bool udp = sock.handle == udpHandle_;
  if (!udp && sock.handle != icmpHandle_) return nullptr;
  // The queue is in arrival order, so the first reply of the socket's kind decides: if it is not
  // due yet, no later one is.
  for (const FakeReply& reply : queue_) {
    if (reply.udp != udp) continue;
    return int32_t(reply.arrival - now) <= 0 ? &reply : nullptr;
  }
  return nullptr;
}

uint16_t FakeDatagramNet::BytesAvailable(NetSocket& sock) {
  const FakeReply* reply = Arrived(sock);
  if (!reply) return 0;
  size_t header = reply->udp || IsInet6(reply->from) ? 0 : kIpHeaderLength;
  // Capped because a larger size would wrap in 16 bits. An IPv4 ICMP reply of 8 bytes counts as 28
  // here, though the read returns 8.
  return uint16_t(std::min<size_t>(reply->bytes.size() + header, 0xFFFF));
}

bool FakeDatagramNet::ReceiveDatagram(uint8_t* buffer, uint16_t length, uint16_t, uint16_t& got,
                                      NetSocket& sock) {
  got = 0;
  const FakeReply* reply = Arrived(sock);
  if (!reply) return false;
  // What does not fit the buffer is lost, since the whole reply leaves the queue below.
  got = uint16_t(std::min<size_t>(reply->bytes.size(), length));
  if (got > 0) std::memcpy(buffer, reply->bytes.data(), got);
  // The socket now points at the sender, so a following SendDatagram on it goes there.
  SetRemote(sock, reply->from);
  if (reply->udp) sock.remotePort = SwapPortOrder(reply->fromPort);
  // Comes last because reply points into queue_ and is no longer valid after the erase.
  queue_.erase(queue_.begin() + (reply - queue_.data()));
  idle::Found();
  return true;
}

void FakeDatagramNet::CloseSocket(NetSocket& sock) {
  // A second close of the same socket stops here and is not counted twice.
  if (sock.handle == winsock::INVALID_SOCKET) return;
  --openSockets;
  // What was on its way to a closed datagram socket is lost.
  if (sock.handle == udpHandle_) {
    udpHandle_ = winsock::INVALID_SOCKET;
    std::erase_if(queue_, [](const FakeReply& r) { return r.udp; });
  }
  if (sock.handle == icmpHandle_) icmpHandle_ = winsock::INVALID_SOCKET;
  sock.handle = winsock::INVALID_SOCKET;
  sock.state = Closed;
}

void FakeDatagramNet::AsyncSelect(winsock::HWND window, uint16_t message, uint32_t events,
                                  NetSocket&) {
  selected = {window, message, events};
}

TickTime FakeDatagramNet::DeadlineAfterMs(int32_t ms) {
  if (options_.clock == DeadlineClock::Milliseconds) return now + uint32_t(ms);
  return now + uint32_t(timing::PcTicksFor(ms / 1000.0));
}

void FakeDatagramNet::MoveClockOn() {
  ++now;
  if (onTick) onTick(now);
}

// The clock moving on is what a sleep would be: the round is productive.
bool FakeDatagramNet::DeadlinePassed(TickTime deadline) {
  idle::Found();
  // Tested before the clock moves: a deadline 5 counts ahead gives false five times and true on
  // the sixth call.
  if (int32_t(deadline - now) <= 0) return true;
  MoveClockOn();
  return false;
}

int64_t FakeDatagramNet::MomentNow() const {
  int64_t moment = options_.clock == DeadlineClock::Milliseconds ? timing::MomentOfMs(now)
                                                                  : timing::MomentOfPcTicks(now);
  return moment + subCountNs + readings_ * nsPerReading;
}

int64_t FakeDatagramNet::MonotonicNs() {
  int64_t moment = MomentNow();
  ++readings_;
  // The reading is counted after the moment is taken, so the first one carries no step and the
  // second carries one nsPerReading.
  return moment;
}

bool FakeDatagramNet::MomentPassed(int64_t momentNs) {
  idle::Found();
  // Each check takes a reading, so with nsPerReading set, asking moves this clock too.
  if (MonotonicNs() >= momentNs) return true;
  MoveClockOn();
  return false;
}
