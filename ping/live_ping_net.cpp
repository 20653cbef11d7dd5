/*
 * Passes the ping program's network and clock calls on to free functions of the library and the
 * platform layer. The options kept from construction supply the socket's settings and the clock
 * that both deadline calls count on. MomentPassed does more than forward: it also reports each
 * outcome to the idle wait.
 */
#include <unistd.h>

#include "netlib/datagram.h"
#include "netlib/resolve.h"
#include "netlib/session.h"
#include "ping/ping_net.h"
#include "platform/clock/clock.h"
#include "platform/sockets/winsock.h"
#include "platform/wait/wait.h"

// The leading :: picks the library's function; without it the name would find this method again
// and recurse without end.
bool LivePingNet::NetStartup(const Text& ipText) { return ::NetStartup(ipText); }
void LivePingNet::NetCleanup() { ::NetCleanup(); }
void LivePingNet::NetYield() { ::NetYield(); }

void LivePingNet::ResolveHostPort(const Text& text, IpAddress& addr, uint16_t& port) {
  ::ResolveHostPort(text, addr, port);
}

uint16_t LivePingNet::LookupError() { return LastNetError(); }

bool LivePingNet::OpenIcmp(IpAddress remoteAddr, uint8_t protocol, NetSocket& sock) {
  return ::OpenIcmp(remoteAddr, protocol, sock, options_);
}

bool LivePingNet::RawSocketRefused() { return winsock::RawSocketRefused(); }

bool LivePingNet::SendDatagram(const uint8_t* buffer, uint16_t length, uint16_t ttl,
                               NetSocket& sock) {
  return ::SendDatagram(buffer, length, ttl, sock);
}

bool LivePingNet::ReceiveDatagram(uint8_t* buffer, uint16_t length, uint16_t waitSeconds,
                                  uint16_t& got, NetSocket& sock) {
  return ::ReceiveDatagram(buffer, length, waitSeconds, got, sock);
}

void LivePingNet::CloseSocket(NetSocket& sock) { ::CloseSocket(sock); }
TickTime LivePingNet::TickCount() { return ::TickCount(); }
TickTime LivePingNet::DeadlineAfterMs(int32_t ms) { return ::DeadlineAfterMs(ms, options_.clock); }
bool LivePingNet::DeadlinePassed(TickTime deadline) {
  return ::DeadlinePassed(deadline, options_.clock);
}

int64_t LivePingNet::MonotonicNs() { return timing::MonotonicNs(); }

bool LivePingNet::MomentPassed(int64_t momentNs) {
  // Reads the clock afresh, since the reading kept for a round may be several yields old.
  if (timing::MonotonicNs() >= momentNs) {
    idle::Found();
    return true;
  }
  idle::WantAt(momentNs);
  return false;
}

// The effective user decides, so a process with only the cap_net_raw capability still gets false.
bool LivePingNet::MaySendBackToBack() { return geteuid() == 0; }
