#include "tracer/tracer_clock.h"

#include <cmath>

#include "platform/clock/clock.h"

int32_t WaitTicks(int16_t waitSeconds) { return timing::PcTicksFor(waitSeconds); }

int32_t TicksToMs(int32_t elapsedTicks) {
  // The 32-bit product wraps as the original arithmetic did, instead of overflowing.
  auto product = int32_t(uint32_t(elapsedTicks) * 1000u);
  return int32_t(std::lround(product / 18.2));
}
