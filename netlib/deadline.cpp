/*
 * Keeps deadlines as 32-bit counts but reckons with the full 64-bit count from CountAt, so that a
 * deadline can be turned back into a nanosecond moment. TimeRemaining, and DeadlinePassed through
 * it, also tells the idle layer whether to wait or go on, so asking has a side effect;
 * DeadlineMomentNs only computes.
 */
#include "netlib/deadline.h"

#include "platform/clock/clock.h"
#include "platform/wait/wait.h"

namespace {

// The full (unwrapped) count of `clock` at `ns`.
uint64_t CountAt(DeadlineClock clock, int64_t ns) {
  return clock == DeadlineClock::Milliseconds ? timing::MsAt(ns) : timing::PcTicksAt(ns);
}

// The first moment, in ns, at which `clock` reads `count`.
int64_t MomentOfCount(DeadlineClock clock, uint64_t count) {
  return clock == DeadlineClock::Milliseconds ? timing::MomentOfMs(count)
                                              : timing::MomentOfPcTicks(count);
}

}  // namespace

TickTime TickCount() { return timing::TickCount(); }
uint32_t ClockTicks() { return timing::PcTimerTicks(); }

TickTime DeadlineClockNow(DeadlineClock clock) { return uint32_t(CountAt(clock, timing::RoundNs())); }

TickTime DeadlineAfterSeconds(int32_t s, DeadlineClock clock) {
  if (clock == DeadlineClock::Milliseconds) return DeadlineClockNow(clock) + uint32_t(s) * 1000u;
  // Whole ticks, to the nearest: 3 s is 54.6 ticks and becomes 55.
  return DeadlineClockNow(clock) + uint32_t(timing::PcTicksFor(double(s)));
}

TickTime DeadlineAfterMs(int32_t ms, DeadlineClock clock) {
  if (clock == DeadlineClock::Milliseconds) return DeadlineClockNow(clock) + uint32_t(ms);
  return DeadlineClockNow(clock) + uint32_t(timing::PcTicksFor(ms / 1000.0));
}

int64_t DeadlineMomentNs(TickTime deadline, DeadlineClock clock) {
  uint64_t now = CountAt(clock, timing::RoundNs());
  auto remaining = int32_t(deadline - uint32_t(now));
  return remaining > 0 ? MomentOfCount(clock, now + uint64_t(remaining)) : 0;
}

int32_t TimeRemaining(TickTime deadline, DeadlineClock clock) {
  uint64_t now = CountAt(clock, timing::RoundNs());
  // The signed difference survives a wrap: with now at 2^32 + 99 and a deadline of 499 it is 400,
  // and adding that to the full count gives 2^32 + 499.
  auto remaining = int32_t(deadline - uint32_t(now));
  if (remaining > 0)
    idle::WantAt(MomentOfCount(clock, now + uint64_t(remaining)));
  else
    idle::Found();
  return remaining;
}

bool DeadlinePassed(TickTime deadline, DeadlineClock clock) {
  return TimeRemaining(deadline, clock) <= 0;
}
