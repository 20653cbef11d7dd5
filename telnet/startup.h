#pragma once
// Start-up, the session from connect to close, and the program exit handler.
#include "telnet/session.h"

// Each returns the exit code: 0 when the host closed the session, else the failure
// recorded with its reason (netlib/failure.h).
int RunTollan(TelnetClient& c);
int RunTelnetSession(TelnetClient& c);
// The connection reset (if still open) and the socket session ended.
void TelnetExit(TelnetClient& c);
