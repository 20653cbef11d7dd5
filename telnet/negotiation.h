#pragma once
// Telnet commands (IAC ...) in the received stream, and the answers to option requests.
#include <cstdint>

#include "telnet/session.h"

constexpr uint8_t kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr uint8_t kOptionEcho = 1, kOptionTerminalType = 24, kOptionWindowSize = 31,
                  kOptionPcKeys = 200;
constexpr uint8_t kTerminalTypeIs = 0, kTerminalTypeSend = 1;  // RFC 1091

// The verb that answers a request for an option, with its effect on the session.
uint8_t AnswerOption(TelnetSession& s, uint8_t verb, uint8_t option);
// IAC SB 24 IS name IAC SE (RFC 1091), an IAC in the name doubled.
Text TerminalTypeReport(const Text& name);
// IAC SB 31 and the screen's width and height as 16-bit numbers, IAC SE (RFC 1073).
Text WindowSizeReport();
// Called after IAC: takes one command from the stream and acts on it.
void HandleCommand(TelnetClient& c);
