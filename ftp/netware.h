#pragma once
// The login name of the workstation's NetWare connection, asked of the NetWare
// shell through real-mode DOS calls.
#include <cstdint>

#include "netlib/text.h"
#include "platform/dos/dpmi.h"

void RealModeDosCall(dos::RealModeCallStruct& regs);
uint8_t NetWareConnectionNumber();          // 0: no connection, or no shell
Text NetWareLoginName(uint8_t connection);  // "" when the shell or DOS memory fails
