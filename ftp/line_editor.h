#pragma once
// The prompt's line editor of the "edit" setting: the cursor moves in the line, the
// lines of the session come back (Up/Down), and Tab completes command words and local
// file names, as readline users expect.
#include <cstddef>
#include <vector>

#include "ftp/ftp_session.h"

// Reads one command line after `prompt` (already shown); false when Escape ended it or
// the control connection closed.
bool EditCommandLine(FtpClient& c, Text& text, const Text& prompt);

// What Tab may put in place of the word that ends at `cursor`: command words for the
// first word of the line, else local file names (a folder's with a "/" after it).
// wordStart: where that word begins.
std::vector<Text> Completions(FtpClient& c, const Text& line, std::size_t cursor,
                              std::size_t& wordStart);
