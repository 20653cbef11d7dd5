#pragma once
// The command interpreter behind the prompt "ftp>" and the program's start-up.
#include <cstdint>

#include "netlib/text.h"

extern const char kCommandTable[];
uint16_t LookupCommand(const Text& word);
Text NthCommandWord(uint16_t n);

void FtpCommandLoop();
// Runs command number n with the rest of its line; false ends the session.
bool RunCommand(uint16_t n, const Text& rest);

void ShowHelp();
void ToggleDebug();
void StartCommandFile(const Text& rest);

int FtpStartup();
