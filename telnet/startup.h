#pragma once
// Start-up, the session from connect to close, and the program exit handler.
#include "telnet/session.h"

extern TelnetSession Telnet;

void TelnetStartup();
void RunTelnetSession();
void TelnetExit();
