#pragma once
// The socket session and the message pump every wait calls.
#include <cstdint>

#include "netlib/text.h"

bool NetStartup(const Text& ipText);
void NetCleanup();
void PumpMessages();
void NetYield();
uint16_t LastNetError();
