#pragma once
// Commands that act on the local machine only: "lcd", "lmd", "ldir".
#include "ftp/ftp_session.h"

// A DOS path: "/" turned to "\", each component cut to 8 characters, a drive kept.
Text LocalPath(const Text& text);
void ChangeLocalDir(FtpClient& c, const Text& argument);
void MakeLocalDir(FtpClient& c, const Text& argument);
void ListLocalDir(FtpClient& c, const Text& argument);
