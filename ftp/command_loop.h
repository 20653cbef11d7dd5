#pragma once
// The command interpreter behind the prompt "ftp>" and the program's start-up.
#include "netlib/text.h"

void FtpCommandLoop();
void StartCommandFile(const Text& rest);

int FtpStartup();
