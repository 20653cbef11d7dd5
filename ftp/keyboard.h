#pragma once
// The keyboard of every wait: keys polled into the type-ahead, the Ctrl+C user
// break, and the line editor of the prompt and the login questions.
#include <cstdint>

#include "ftp/ftp_session.h"
#include "netlib/deadline.h"

constexpr uint8_t kKeyCtrlC = 3, kKeyBackspace = 8, kKeyEnter = 13, kKeyCtrlS = 19,
                  kKeyCtrlX = 24, kKeyEscape = 27;

bool PollKeyboard(FtpClient& c);
bool BreakRequested(FtpClient& c);
uint8_t TakeKey(FtpClient& c);
// False when Escape ended the line or the control connection closed.
bool EditLine(FtpClient& c, Text& text, bool echo);

// How long a stalled wait goes on once the user wants the session to end: long
// enough that a command typed ahead or piped in waits for a server that is merely slow.
constexpr int32_t kStallSeconds = 2;
// Whether the user wants the session to end: "quit" is the next line typed ahead, the
// input has ended with nothing left to use, or the session is ending already.
bool UserWantsOut(FtpClient& c);
// The end of a wait that may never end by itself: a Ctrl+C at once, the user's wish
// to end the session once the deadline `stalled` has passed.
bool WaitEndedByUser(FtpClient& c, TickTime stalled);
