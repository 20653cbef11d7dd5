#pragma once
// The clocks of the PC: the window system's millisecond tick count and the
// BIOS time-of-day timer, both read from the monotonic clock so that neither
// ever jumps back.
#include <cstdint>

namespace dos {

constexpr double kPcTicksPerSecond = 18.20648193359375;

// Milliseconds since an arbitrary start, as a wrapping 32-bit count.
uint32_t TickCount();

// PC timer ticks (18.2065 per second) since an arbitrary start; no midnight wrap.
uint32_t PcTimerTicks();

// Monotonic time in nanoseconds, for the idle wait's sleep arithmetic.
int64_t MonotonicNs();

struct LocalDate {
  int year;   // e.g. 2026
  int month;  // 1..12
  int day;    // 1..31
};
LocalDate TodayLocal();

}  // namespace dos
