#include "netlib/session.h"

#include "platform/sockets/winsock.h"
#include "platform/wait/wait.h"

namespace {
uint8_t pumpDepth = 0;  // the re-entry counter: pumping does not nest
}  // namespace

bool NetStartup(const Text&) { return winsock::WSAStartup(0x0101) == 0; }

void NetCleanup() { winsock::WSACleanup(); }

void PumpMessages() {
  if (pumpDepth != 0) return;
  ++pumpDepth;
  idle::Yield();  // the console and window pumps run in here
  --pumpDepth;
}

void NetYield() { PumpMessages(); }

uint16_t LastNetError() { return uint16_t(winsock::WSAGetLastError()); }
