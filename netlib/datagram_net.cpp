/*
 * Carries the datagram programs' network calls to the library's free functions, adding the stored
 * options wherever a socket is opened or a tick deadline is counted. The object holds nothing but
 * those options: sockets belong to the caller and are passed in to each call that works on one.
 * Two kinds of time pass through here, tick deadlines on the options' clock and nanosecond moments
 * on the monotonic clock, and a value of one kind must not be given to the check of the other.
 */
#include "netlib/datagram_net.h"

#include <unistd.h>

#include "netlib/datagram.h"
#include "netlib/resolve.h"
#include "netlib/session.h"
#include "platform/clock/clock.h"
#include "platform/sockets/winsock.h"
#include "platform/wait/wait.h"

// The leading :: here and below reaches the library function; without it the name would find the
// method itself.
bool LiveDatagramNet::NetStartup(const Text& ipText) { return ::NetStartup(ipText); }
void LiveDatagramNet::NetCleanup() { ::NetCleanup(); }
void LiveDatagramNet::NetYield() { ::NetYield(); }

void LiveDatagramNet::ResolveHostPort(const Text& text, NetAddress& addr, uint16_t& port) {
  ::ResolveHostPort(text, addr, port);
}

bool LiveDatagramNet::AddressToHostName(const NetAddress& addr, Text& name) {
  return ::AddressToHostName(addr, name);
}

uint16_t LiveDatagramNet::LookupError() { return LastNetError(); }

bool LiveDatagramNet::OpenIcmp(const NetAddress& remoteAddr, uint8_t protocol, NetSocket& sock) {
  // The caller's protocol number counts only for IPv4; for IPv6 it is dropped, and the library's
  // overload puts in ICMPv6's own.
  if (!IsInet6(remoteAddr)) return ::OpenIcmp(remoteAddr.ipv4, protocol, sock, options_);
  return ::OpenIcmp(remoteAddr, sock, options_);
}

bool LiveDatagramNet::RawSocketRefused() { return winsock::RawSocketRefused(); }

bool LiveDatagramNet::OpenDatagram(const NetAddress& remoteAddr, uint16_t localPort,
                                   uint16_t remotePort, NetSocket& sock) {
  return ::OpenDatagram(remoteAddr, localPort, remotePort, sock, options_);
}

bool LiveDatagramNet::SendDatagram(const uint8_t* buffer, uint16_t length, uint16_t ttl,
                                   NetSocket& sock) {
  return ::SendDatagram(buffer, length, ttl, sock);
}

bool LiveDatagramNet::SendEchoProbe(const NetAddress& addr, uint8_t ttl, uint16_t waitSeconds) {
  return ::SendEchoProbe(addr, ttl, waitSeconds, options_);
}

bool LiveDatagramNet::ReceiveDatagram(uint8_t* buffer, uint16_t length, uint16_t waitSeconds,
                                      uint16_t& got, NetSocket& sock) {
  return ::ReceiveDatagram(buffer, length, waitSeconds, got, sock);
}

void LiveDatagramNet::CloseSocket(NetSocket& sock) { ::CloseSocket(sock); }
uint16_t LiveDatagramNet::BytesAvailable(NetSocket& sock) { return ::BytesAvailable(sock); }

void LiveDatagramNet::AsyncSelect(winsock::HWND window, uint16_t message, uint32_t events,
                                  NetSocket& sock) {
  ::AsyncSelect(window, message, events, sock);
}

TickTime LiveDatagramNet::ClockNow() { return DeadlineClockNow(options_.clock); }
// Made on the same clock that DeadlinePassed reads, so the two must keep using the same options.
TickTime LiveDatagramNet::DeadlineAfterMs(int32_t ms) {
  return ::DeadlineAfterMs(ms, options_.clock);
}
bool LiveDatagramNet::DeadlinePassed(TickTime deadline) {
  return ::DeadlinePassed(deadline, options_.clock);
}

int64_t LiveDatagramNet::MonotonicNs() { return timing::MonotonicNs(); }

// A moment exactly reached counts as passed. One still ahead is handed to the idle wait, so that a
// sleep ends in time for it; a caller therefore asks again in each round.
bool LiveDatagramNet::MomentPassed(int64_t momentNs) {
  if (timing::MonotonicNs() >= momentNs) {
    idle::Found();
    return true;
  }
  idle::WantAt(momentNs);
  return false;
}

// The effective user decides, so a program installed set-user-ID root counts as root here.
bool LiveDatagramNet::MaySendBackToBack() { return geteuid() == 0; }
