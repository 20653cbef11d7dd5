#pragma once
// The socket session and the message pump every wait calls.
#include <cstdint>

#include "netlib/text.h"

// The deliverables open sockets with small differences; each program names itself at start-up.
enum class ProgramKind {
  Ping,     // knockle: no getsockname after bind; address 0 refused
  Tracer,   // waystep: connects to address 0 like to any other
  Telnet,   // tollan
  Ftp,      // ferrix: connects to address 0 like to any other
  Archie,   // seekwell: no getsockname after bind; address 0 refused
};
void SetProgramKind(ProgramKind kind);
ProgramKind CurrentProgramKind();

bool NetStartup(const Text& ipText);
void NetCleanup();
void PumpMessages();
void NetYield();
uint16_t LastNetError();
