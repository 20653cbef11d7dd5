/*
 * Plays the network and the clock of a trace in memory. Each probe sent, UDP or echo, is recorded
 * and numbered, and the answers scripted for that number join one queue by arrival tick. Reads see
 * the front of the queue only through the current listening handle, and only once the tick clock
 * has reached its arrival. The clock moves on when a wait tests a deadline that has not passed, so
 * waiting is what lets delayed answers arrive.
 */
#include "tracer/fake_tracer_net.h"

#include <algorithm>
#include <cstring>

#include "netlib/address.h"
#include "platform/clock/clock.h"
#include "platform/wait/wait.h"

void FakeTracerNet::AnswerProbe(int probe, uint32_t delay, std::vector<uint8_t> bytes,
                                IpAddress from) {
  // The arrival field holds only the delay here; ProbeSent adds the tick of sending to a copy.
  scripted_.emplace(probe, FakeMessage{std::move(bytes), from, delay});
}

void FakeTracerNet::Queue(std::vector<uint8_t> bytes, IpAddress from) {
  queue_.push_back({std::move(bytes), from, now});
}

bool FakeTracerNet::NetStartup(const Text&) { return sessionStarts; }
void FakeTracerNet::NetCleanup() { sessionEnded = true; }

// Names from the table, else dotted quads; a ":" and port give the port.
void FakeTracerNet::ResolveHostPort(const Text& text, IpAddress& addr, uint16_t& port) {
  size_t colon = text.find(':');
  Text host = text.substr(0, colon);
  auto it = hosts.find(host);
  addr = it != hosts.end() ? it->second : TextToAddress(host);  // 0 for other names
  if (colon != Text::npos) port = uint16_t(TextToInt(text.substr(colon + 1)));
}

bool FakeTracerNet::AddressToHostName(IpAddress addr, Text& name) {
  ++lookups;
  auto it = names.find(addr);
  name = it == names.end() ? Text() : it->second;
  return !name.empty();
}

bool FakeTracerNet::OpenIcmp(IpAddress, uint8_t, NetSocket& sock) {
  if (rawRefused) {
    // A refused open is not counted, and the invalid handle keeps a later CloseSocket from
    // lowering openSockets.
    sock.handle = winsock::INVALID_SOCKET;
    return false;
  }
  sock.handle = listenHandle_ = nextHandle_++;
  ++openSockets;
  return true;
}

uint16_t FakeTracerNet::LookupError() { return 11001; }  // the host was not found
bool FakeTracerNet::RawSocketRefused() { return rawRefused; }

bool FakeTracerNet::OpenDatagram(IpAddress remoteAddr, uint16_t, uint16_t remotePort,
                                 NetSocket& sock) {
  sock.handle = nextHandle_++;
  sock.remoteAddress = remoteAddr;
  // The port is kept with its bytes swapped, 33434 (0x829A) as 0x9A82; SendDatagram swaps it back
  // for the record.
  sock.remotePort = uint16_t((remotePort >> 8) | (remotePort << 8));
  sock.state = Connecting;
  ++openSockets;
  return true;
}

bool FakeTracerNet::SendDatagram(const uint8_t* buffer, uint16_t length, uint16_t ttl,
                                 NetSocket& sock) {
  uint16_t port = uint16_t((sock.remotePort >> 8) | (sock.remotePort << 8));
  ProbeSent({false, uint8_t(ttl), port, sock.remoteAddress,
             std::vector<uint8_t>(buffer, buffer + length)});
  return true;
}

bool FakeTracerNet::SendEchoProbe(IpAddress addr, uint8_t ttl, uint16_t waitSeconds) {
  ProbeSent({true, ttl, 0, addr, {}});
  return waitSeconds == 0;
}

// Sends and reads make the round productive, as the socket layer's do.
void FakeTracerNet::ProbeSent(SentProbe probe) {
  idle::Found();
  sent.push_back(std::move(probe));
  // The probe is already in sent, so the size is its number, counted from 1.
  auto [first, last] = scripted_.equal_range(int(sent.size()));
  for (auto it = first; it != last; ++it) {
    FakeMessage m = it->second;
    m.arrival += now;
    // A message goes behind those due on the same tick, so ties keep the order in which they were
    // queued.
    auto at = std::upper_bound(queue_.begin(), queue_.end(), m.arrival,
                               [](uint32_t t, const FakeMessage& q) { return t < q.arrival; });
    queue_.insert(at, std::move(m));
  }
}

const FakeMessage* FakeTracerNet::Arrived() const {
  // The signed difference holds across the wrap of the tick counter: arrival 2 seen at 0xFFFFFFFE
  // is 4 ticks ahead, not long past.
  if (queue_.empty() || int32_t(queue_.front().arrival - now) > 0) return nullptr;
  return &queue_.front();
}

uint16_t FakeTracerNet::BytesAvailable(NetSocket& sock) {
  if (sock.handle != listenHandle_) return 0;
  const FakeMessage* m = Arrived();
  // Like the stack: the count includes the IP header the socket layer strips.
  return m ? uint16_t(std::min<size_t>(m->bytes.size() + 20, 0xFFFF)) : 0;
}

bool FakeTracerNet::ReceiveDatagram(uint8_t* buffer, uint16_t length, uint16_t, uint16_t& got,
                                    NetSocket& sock) {
  got = 0;
  const FakeMessage* m = sock.handle == listenHandle_ ? Arrived() : nullptr;
  if (!m) return false;
  got = uint16_t(std::min<size_t>(m->bytes.size(), length));
  if (got > 0) std::memcpy(buffer, m->bytes.data(), got);
  sock.remoteAddress = m->from;
  // The whole message goes, even if the buffer was too short for all of it.
  queue_.erase(queue_.begin());
  idle::Found();
  return true;
}

void FakeTracerNet::CloseSocket(NetSocket& sock) {
  if (sock.handle != winsock::INVALID_SOCKET) --openSockets;
  if (sock.handle == listenHandle_) listenHandle_ = -1;
  sock.handle = winsock::INVALID_SOCKET;
}

uint32_t FakeTracerNet::ClockTicks() { return now; }

bool FakeTracerNet::DeadlinePassed(TickTime deadline) {
  if (int32_t(deadline - now) <= 0) return true;
  // With a deadline three ticks ahead, three calls return false and move the clock, and the fourth
  // returns true.
  ++now;
  if (onTick) onTick(now);
  return false;
}

int64_t FakeTracerNet::MonotonicNs() {
  // The count grows after use, so the first reading adds nothing and the third adds twice
  // nsPerReading.
  return int64_t(timing::MomentOfPcTicks(now)) + readings_++ * nsPerReading;
}

std::vector<uint8_t> TimeExceeded() { return {11, 0, 0, 0, 0, 0, 0, 0}; }
std::vector<uint8_t> Unreachable(uint8_t code) { return {3, code, 0, 0, 0, 0, 0, 0}; }
std::vector<uint8_t> EchoReply() { return {0, 0, 0, 0, 0, 0, 0, 0}; }

std::vector<uint8_t> Quoting(std::vector<uint8_t> error, IpAddress dest) {
  uint8_t header[20] = {0x45, 0, 0, 29, 0, 0, 0, 0, 1, 17};
  // Offset 16 is the IPv4 destination field; the address is copied as it lies in memory.
  std::memcpy(header + 16, &dest, 4);
  error.insert(error.end(), header, header + sizeof header);
  error.insert(error.end(), {0x80, 0x00, 0x82, 0x9a, 0, 9, 0, 0});  // the UDP header
  return error;
}
