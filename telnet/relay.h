#pragma once
// The main loop's work: keys to the host, received bytes to the screen.
#include <cstdint>

#include "telnet/session.h"

uint16_t PrintableRunLength(const Text& text);
// The host's next bytes into pending (which is empty), counted.
void TakeFromHost(TelnetClient& c);
void SendToHost(TelnetClient& c, const Text& bytes);
uint8_t NextByte(TelnetClient& c);
void NextPiece(TelnetClient& c);
void QueueScreen(TelnetClient& c, const Text& text);
void FlushScreen(TelnetClient& c);

void TreatKey(TelnetClient& c);
void RelayKeys(TelnetClient& c);
void ShowReceived(TelnetClient& c);
bool SessionGoesOn(TelnetClient& c);
void RelayTurn(TelnetClient& c);
// The main loop, until the host closes or the user quits, and what is left to show.
void RelayUntilEnd(TelnetClient& c);
