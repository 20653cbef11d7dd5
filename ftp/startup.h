#pragma once
// The program's start-up: console, host, parameters and options, the socket
// session, the name lookup; then the session. Returns the exit code.
#include "ftp/ftp_session.h"

int RunFerrix(FtpClient& c);
