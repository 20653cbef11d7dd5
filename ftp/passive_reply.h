#pragma once
// The data port that a passive-mode reply announces.
#include <cstdint>

#include "netlib/text.h"

// The port of a 229 (EPSV) or 227 (PASV) reply; false for any other reply.
bool EpsvPort(const Text& reply, uint16_t& port);
bool PasvPort(const Text& reply, uint16_t& port);
