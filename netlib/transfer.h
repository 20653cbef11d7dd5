#pragma once
// What one send or recv call did to a socket record.
#include <cstdint>

#include "netlib/netsocket.h"

// The count moved (at most length). "Would block" moves nothing and changes
// nothing; another error, or a count of 0, ends the connection.
uint16_t CountTransferred(int result, uint16_t length, NetSocket& sock);
