#pragma once
// The main loop's work: keys to the host, received bytes to the screen.
#include <cstdint>

#include "telnet/session.h"

uint16_t PrintableRunLength(const Text& text);
uint8_t NextByte(TelnetSession& s);
void NextPiece(TelnetSession& s);
void QueueScreen(TelnetSession& s, const Text& text);
void FlushScreen(TelnetSession& s);

void TreatKey(TelnetSession& s);
void RelayKeys(TelnetSession& s);
void ShowReceived(TelnetSession& s);
bool SessionGoesOn(TelnetSession& s);
void RelayTurn(TelnetSession& s);
// The main loop, until the host closes or the user quits, and what is left to show.
void RelayUntilEnd(TelnetSession& s);
