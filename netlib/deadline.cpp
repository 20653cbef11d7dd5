#include "netlib/deadline.h"

#include "platform/dos/clock.h"
#include "platform/wait/wait.h"

namespace {

DeadlineClock currentClock = DeadlineClock::Milliseconds;

// The full (unwrapped) count of the current clock at `ns`.
uint64_t CountAt(int64_t ns) {
  return currentClock == DeadlineClock::Milliseconds ? dos::MsAt(ns) : dos::PcTicksAt(ns);
}

// The first moment, in ns, at which the current clock reads `count`.
int64_t MomentOfCount(uint64_t count) {
  return currentClock == DeadlineClock::Milliseconds ? dos::MomentOfMs(count)
                                                      : dos::MomentOfPcTicks(count);
}

}  // namespace

void UseDeadlineClock(DeadlineClock clock) { currentClock = clock; }
DeadlineClock CurrentDeadlineClock() { return currentClock; }

TickTime TickCount() { return dos::TickCount(); }
uint32_t ClockTicks() { return dos::PcTimerTicks(); }

TickTime DeadlineClockNow() { return uint32_t(CountAt(dos::RoundNs())); }

TickTime DeadlineAfterSeconds(int32_t s) {
  if (currentClock == DeadlineClock::Milliseconds) return DeadlineClockNow() + uint32_t(s) * 1000u;
  return DeadlineClockNow() + uint32_t(dos::PcTicksFor(double(s)));
}

TickTime DeadlineAfterMs(int32_t ms) {
  if (currentClock == DeadlineClock::Milliseconds) return DeadlineClockNow() + uint32_t(ms);
  return DeadlineClockNow() + uint32_t(dos::PcTicksFor(ms / 1000.0));
}

int64_t DeadlineMomentNs(TickTime deadline) {
  uint64_t now = CountAt(dos::RoundNs());
  auto remaining = int32_t(deadline - uint32_t(now));
  return remaining > 0 ? MomentOfCount(now + uint64_t(remaining)) : 0;
}

int32_t TimeRemaining(TickTime deadline) {
  uint64_t now = CountAt(dos::RoundNs());
  auto remaining = int32_t(deadline - uint32_t(now));
  if (remaining > 0)
    idle::WantAt(MomentOfCount(now + uint64_t(remaining)));
  else
    idle::Found();
  return remaining;
}

bool DeadlinePassed(TickTime deadline) { return TimeRemaining(deadline) <= 0; }
