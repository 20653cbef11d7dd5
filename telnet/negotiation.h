#pragma once
// Telnet commands (IAC ...) in the received stream, and the answers to option requests.
#include <cstdint>

#include "telnet/session.h"

constexpr uint8_t kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr uint8_t kOptionEcho = 1, kOptionPcKeys = 200;

// The verb that answers a request for an option, with its effect on the session.
uint8_t AnswerOption(TelnetSession& s, uint8_t verb, uint8_t option);
// Called after IAC: takes one command from the stream and acts on it.
void HandleCommand(TelnetSession& s);
