#pragma once
// Window timers: WM_TIMER to a window every elapse milliseconds.
#include <cstdint>

#include "platform/window/messages.h"

namespace win {

// Returns the timer id (nonzero), or 0 when it cannot be started. Starting a
// running timer again restarts it with the new interval.
uint16_t SetTimer(HWND window, uint16_t id, unsigned elapseMs);
bool KillTimer(HWND window, uint16_t id);

// For the idle wait: whether a timer is due now, and the next one as the round's deadline.
bool TimerDue();
void WantNextTimer();

}  // namespace win
