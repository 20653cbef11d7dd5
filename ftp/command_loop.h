#pragma once
// The command loop behind the prompt "ftp>": lines from the keyboard or a command file.
#include "ftp/ftp_session.h"

// Returns when the session is to end.
void FtpCommandLoop(FtpClient& c);
// "@": the next lines come from the named file, if it opens.
void StartCommandFile(FtpClient& c, const Text& rest);
