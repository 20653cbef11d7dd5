#pragma once
// The keyboard of every wait: keys polled into the type-ahead, the Ctrl+C user
// break, and the line editor of the prompt and the login questions.
#include <cstdint>

#include "ftp/ftp_session.h"

constexpr uint8_t kKeyCtrlC = 3, kKeyBackspace = 8, kKeyEnter = 13, kKeyCtrlS = 19,
                  kKeyCtrlX = 24, kKeyEscape = 27;

bool PollKeyboard(FtpClient& c);
bool BreakRequested(FtpClient& c);
uint8_t TakeKey(FtpClient& c);
// False when Escape ended the line or the control connection closed.
bool EditLine(FtpClient& c, Text& text, bool echo);
