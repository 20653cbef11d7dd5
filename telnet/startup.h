#pragma once
// Start-up, the session from connect to close, and the program exit handler.
#include "telnet/session.h"

extern TelnetSession Telnet;

// Each returns the exit code: 0 when the host closed the session, else the failure
// recorded with its reason (netlib/failure.h).
int TelnetStartup();
int RunTelnetSession();
void TelnetExit();
