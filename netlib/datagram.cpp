// Datagram and raw ICMP sockets.
#include "netlib/datagram.h"

#include <algorithm>

#include "netlib/checksum.h"
#include "netlib/deadline.h"
#include "platform/clock/clock.h"

namespace {

constexpr uint8_t kIcmpProtocol = 1, kIcmpv6Protocol = 58;
constexpr uint16_t kEchoHeaderLength = 8;

// Sleeps until the socket has something to read or the deadline passes
// (ReceiveDatagram pumps nothing between its attempts, but need not spin).
void WaitReadable(NetSocket& sock, TickTime deadline) {
  // The deadline is a tick count on the socket's own clock, so it is first turned into a
  // nanosecond moment that can be set against RoundNs. A moment of 0 skips the sleep, and the
  // caller's loop simply tries again.
  int64_t at = DeadlineMomentNs(deadline, sock.options.clock);
  if (at == 0) return;
  // Rounded up to whole milliseconds: 1,500,000 ns left gives 2 ms. Rounding down would wake the
  // loop just before the deadline and leave it spinning on waits of zero.
  int64_t ms = (at - timing::RoundNs() + 999'999) / 1'000'000;
  winsock::fd_set readable;
  winsock::FD_ZERO(readable);
  winsock::FD_SET(sock.handle, readable);
  // Split into seconds and microseconds: 2500 ms becomes 2 and 500,000.
  winsock::timeval limit{long(ms / 1000), long(ms % 1000 * 1000)};
  // The result is not needed: the caller's next recvfrom and deadline check find out why the sleep
  // ended.
  winsock::select(64, &readable, nullptr, nullptr, &limit);
}

}  // namespace

bool OpenDatagram(IpAddress remoteAddr, uint16_t localPort, uint16_t remotePort, NetSocket& sock,
                  const NetOptions& options) {
  return OpenSocket(remoteAddr, localPort, remotePort, kSockDatagram, false, sock, options);
}

const IcmpTypes& IcmpTypesFor(const NetAddress& addr) {
  return IsInet6(addr) ? kIcmpv6Types : kIcmpTypes;
}

bool OpenIcmp(IpAddress remoteAddr, uint8_t protocol, NetSocket& sock, const NetOptions& options) {
  // A raw socket has no ports, so the protocol number travels in both port arguments.
  return OpenSocket(remoteAddr, protocol, protocol, kSockRaw, false, sock, options);
}

bool OpenDatagram(const NetAddress& remote, uint16_t localPort, uint16_t remotePort,
                  NetSocket& sock, const NetOptions& options) {
  return OpenSocket(remote, localPort, remotePort, kSockDatagram, false, sock, options);
}

bool OpenIcmp(const NetAddress& remote, NetSocket& sock, const NetOptions& options) {
  if (!IsInet6(remote)) return OpenIcmp(remote.ipv4, kIcmpProtocol, sock, options);
  return OpenSocket(remote, kIcmpv6Protocol, kIcmpv6Protocol, kSockRaw, false, sock, options);
}

bool SendDatagram(const uint8_t* buffer, uint16_t length, uint16_t ttl, NetSocket& sock) {
  // The option stays on the socket, so a later send with ttl 0 goes out with the value last set
  // here.
  if (ttl != 0)
    winsock::setsockopt(sock.handle, winsock::SOL_SOCKET, winsock::SO_DATAGRAM_TTL, &ttl,
                        sizeof ttl);
  uint16_t sent = 0;
  SendBytes(buffer, length, sent, sock);
  return sent > 0;
}

// Each round tries to receive before it looks at the deadline, so a datagram already waiting is
// taken even with waitSeconds 0. On success the socket's remote fields are overwritten with the
// sender, which is then where they point for the caller.
bool ReceiveDatagram(uint8_t* buffer, uint16_t length, uint16_t waitSeconds, uint16_t& got,
                     NetSocket& sock) {
  got = 0;
  const DeadlineClock clock = sock.options.clock;
  TickTime deadline = DeadlineAfterSeconds(waitSeconds, clock);
  // Read once before the loop: the family decides which address structure recvfrom fills, and the
  // sender stored below is of the same family.
  const bool v6 = IsInet6(sock.remoteHost);
  for (;;) {
    winsock::sockaddr_in source{};
    winsock::sockaddr_in6 source6{};
    // Set anew for each attempt, because recvfrom takes the structure's size here and writes back
    // the length it used.
    int sourceLength = v6 ? int(sizeof source6) : int(sizeof source);
    int count = v6 ? winsock::recvfrom(sock.handle, buffer, length, 0, &source6, &sourceLength)
                   : winsock::recvfrom(sock.handle, buffer, length, 0, &source, &sourceLength);
    // An empty datagram counts as received: the result is true with got at 0.
    if (count >= 0) {
      got = uint16_t(count);
      if (v6) {
        Ipv6Bytes from;
        std::copy(std::begin(source6.sin6_addr), std::end(source6.sin6_addr), from.begin());
        // The scope id is kept with the address, since a link-local IPv6 address is ambiguous
        // without its interface.
        sock.remoteHost = Ipv6Host(from, source6.sin6_scope_id);
        sock.remotePort = source6.sin6_port;
      } else {
        sock.remoteAddress = source.sin_addr;
        sock.remotePort = source.sin_port;
        sock.remoteHost = Ipv4Host(sock.remoteAddress);
      }
      return true;
    }
    // With no time to wait this is one attempt, not a deadline the program waited for.
    if (waitSeconds == 0 || DeadlinePassed(deadline, clock)) return false;
    WaitReadable(sock, deadline);
  }
}

bool SendEchoProbe(IpAddress addr, uint8_t ttl, uint16_t waitSeconds, const NetOptions& options) {
  return SendEchoProbe(Ipv4Host(addr), ttl, waitSeconds, options);
}

bool SendEchoProbe(const NetAddress& addr, uint8_t ttl, uint16_t waitSeconds,
                   const NetOptions& options) {
  const bool v6 = IsInet6(addr);
  const IcmpTypes& types = IcmpTypesFor(addr);
  NetSocket probe;
  if (!OpenIcmp(addr, probe, options)) {
    if (probe.handle != winsock::INVALID_SOCKET) CloseSocket(probe);  // left open, unconnected
    return false;
  }
  // The low 16 bits of the clock's count: 0x12345 gives 0x2345, stored as 0x45, 0x23 and put
  // together in the same order when the reply is compared.
  auto id = uint16_t(DeadlineClockNow(options.clock));
  uint8_t message[kEchoHeaderLength] = {types.echoRequest, 0, 0, 0,
                                        uint8_t(id), uint8_t(id >> 8), 0, 0};
  // ICMP's checksum is ours to fill in; ICMPv6's the stack fills in itself (it covers the
  // addresses, RFC 4443 2.3).
  if (!v6) {
    // Summed while bytes 2 and 3 are still zero, then stored low byte first to match the
    // little-endian words. With id 0 the sum is 0x0008, its complement 0xFFF7, and the bytes are
    // 0xF7, 0xFF.
    uint16_t sum = InternetChecksum(0, message, kEchoHeaderLength);
    message[2] = uint8_t(sum);
    message[3] = uint8_t(sum >> 8);
  }
  bool ok = SendDatagram(message, kEchoHeaderLength, ttl, probe);
  // With waitSeconds 0 the result says only whether the request was sent.
  if (waitSeconds > 0 && ok) {
    uint16_t got = 0;
    // The reply overwrites the request in the same buffer; the comparison relies on id, which is
    // held apart.
    ok = ReceiveDatagram(message, kEchoHeaderLength, waitSeconds, got, probe);
    // Only a whole echo header carries the identifier to compare.
    ok = ok && got >= kEchoHeaderLength && message[0] == types.echoReply &&
         uint16_t(message[4] | message[5] << 8) == id;
  }
  CloseSocket(probe);
  return ok;
}
