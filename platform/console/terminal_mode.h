#pragma once
// The real terminal's modes: raw input for the console, the saved modes put
// back on every way out (also from a fatal signal, so kept async-signal-safe).
#include <cstddef>
#include <cstdint>

namespace console {

// Standard input and output are both terminals.
bool IsTerminal();
// Raw input (no echo, no line editing, no signal keys); output processed as
// before, except that "\n" is no longer turned into "\r\n".
bool EnterRawMode();
// The saved modes back, the cursor shown. Async-signal-safe; repeatable.
void RestoreTerminal();
// Raw mode again after RestoreTerminal (async-signal-safe).
void ResumeRawMode();
// In raw mode the terminal's output processing turns "\n" into "\r\n"
// (not as EnterRawMode sets it; a terminal that kept the flag).
bool LineFeedReturns();
// The byte the terminal sends for Backspace.
uint8_t EraseByte();
// The terminal's size; false when unknown.
bool TerminalSize(int& rows, int& columns);
// Writes all bytes to the descriptor (retrying short writes); false when the
// descriptor took no more (errno tells why: EPIPE when the reader is gone).
bool WriteAll(int fd, const char* data, size_t size);

}  // namespace console
