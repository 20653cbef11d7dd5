#pragma once
// The life of the session: the login dialogue, the session from the greeting to
// "QUIT", and what must happen however the program ends.
#include "ftp/ftp_session.h"
#include "ftp/ftp_url.h"

// The password of an anonymous login: the name (or the NetWare login name) "@" this host.
Text AnonymousPassword(StreamNet& net, const Text& name);
bool FtpLogin(FtpClient& c, Text name);
// After FtpLogin: the server did not accept it (the last reply is no 2xx).
bool LoginRefused(FtpClient& c);

// Connects to the first of `addresses` that answers (each named by a "trying" line),
// reads the greeting, logs in and runs the command loop (or, given a URL, fetches it);
// the exit code.
int RunFtpSession(FtpClient& c, const std::vector<NetAddress>& addresses,
                  const FtpUrl* url = nullptr);
// The connections reset, the socket session ended.
void FtpExitHandler(FtpClient& c);
