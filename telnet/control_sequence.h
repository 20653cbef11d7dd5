#pragma once
// The ANSI cursor sequences (ESC [ ...) the client understands, and its cursor report.
#include <cstdint>

#include "telnet/session.h"

constexpr int kScreenColumns = 80, kScreenRows = 25;
constexpr int kMaxParameters = 10;

// Moves the cursor, wrapping columns into the rows around and clamping to the screen.
void MoveCursor(TelnetClient& c, int16_t column, int16_t row);
// Called after ESC and "[": takes the parameters and the final byte and acts on them.
void HandleControlSequence(TelnetClient& c);
