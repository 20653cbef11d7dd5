#pragma once
// The command words of the prompt "ftp>", each with its action, and the
// commands' own actions that start-up uses too.
#include <cstdint>

#include "ftp/ftp_session.h"

// A word's number is its place in the table, counted from 1; 0: not a command. The 34
// classic words come first; the "words" setting's follow (withWords).
uint16_t LookupCommand(const Text& word, bool withWords = false);
Text NthCommandWord(uint16_t n, bool withWords = false);  // "" past the last word
// Runs command number n with the rest of its line; false ends the session.
bool RunCommand(FtpClient& c, uint16_t n, const Text& rest);

void ShowHelp(FtpClient& c);
void ToggleDebug(FtpClient& c);
