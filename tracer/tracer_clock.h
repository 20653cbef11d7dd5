#pragma once
// The tracer counts in PC timer ticks; waits and printed times convert differently.
#include <cstdint>

// Ticks a probe waits: round(seconds x 18.20648193359375), halves away from zero.
int32_t WaitTicks(int16_t waitSeconds);

// Printed milliseconds: round(ticks x 1000 / 18.2), the product formed in 32 bits,
// so every printed time is a multiple of one tick (0, 55, 110, 165 ...).
int32_t TicksToMs(int32_t elapsedTicks);
