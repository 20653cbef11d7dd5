/*
 * Forwards the trace's network calls to library functions, adding the options kept in the object
 * where a call takes them. The object holds nothing else; sockets, buffers and results are the
 * caller's own variables, passed through by reference or pointer.
 */
#include "netlib/datagram.h"
#include "netlib/resolve.h"
#include "netlib/session.h"
#include "platform/clock/clock.h"
#include "platform/sockets/winsock.h"
#include "tracer/tracer_net.h"

// The leading :: is needed: without it the name finds this method, which would call itself without
// end.
bool LiveTracerNet::NetStartup(const Text& ipText) { return ::NetStartup(ipText); }
void LiveTracerNet::NetCleanup() { ::NetCleanup(); }

void LiveTracerNet::ResolveHostPort(const Text& text, IpAddress& addr, uint16_t& port) {
  ::ResolveHostPort(text, addr, port);
}

bool LiveTracerNet::AddressToHostName(IpAddress addr, Text& name) {
  return ::AddressToHostName(addr, name);
}

bool LiveTracerNet::OpenIcmp(IpAddress remoteAddr, uint8_t protocol, NetSocket& sock) {
  // The trace passes no options itself; those given at construction go in here, the same ones for
  // ICMP and datagram sockets.
  return ::OpenIcmp(remoteAddr, protocol, sock, options_);
}

uint16_t LiveTracerNet::LookupError() { return LastNetError(); }
bool LiveTracerNet::RawSocketRefused() { return winsock::RawSocketRefused(); }

bool LiveTracerNet::OpenDatagram(IpAddress remoteAddr, uint16_t localPort, uint16_t remotePort,
                                 NetSocket& sock) {
  return ::OpenDatagram(remoteAddr, localPort, remotePort, sock, options_);
}

bool LiveTracerNet::SendDatagram(const uint8_t* buffer, uint16_t length, uint16_t ttl,
                                 NetSocket& sock) {
  return ::SendDatagram(buffer, length, ttl, sock);
}

bool LiveTracerNet::SendEchoProbe(IpAddress addr, uint8_t ttl, uint16_t waitSeconds) {
  return ::SendEchoProbe(addr, ttl, waitSeconds, options_);
}

uint16_t LiveTracerNet::BytesAvailable(NetSocket& sock) { return ::BytesAvailable(sock); }

bool LiveTracerNet::ReceiveDatagram(uint8_t* buffer, uint16_t length, uint16_t waitSeconds,
                                    uint16_t& got, NetSocket& sock) {
  return ::ReceiveDatagram(buffer, length, waitSeconds, got, sock);
}

void LiveTracerNet::CloseSocket(NetSocket& sock) { ::CloseSocket(sock); }
uint32_t LiveTracerNet::ClockTicks() { return ::ClockTicks(); }
bool LiveTracerNet::DeadlinePassed(TickTime deadline) {
  // The deadline is judged on the clock named in the options, so the caller has to count it in
  // that clock's ticks.
  return ::DeadlinePassed(deadline, options_.clock);
}

// Independent of options_.clock, so the precise times don't change with the deadline clock.
int64_t LiveTracerNet::MonotonicNs() { return timing::MonotonicNs(); }
