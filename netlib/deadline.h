#pragma once
// Tick times and deadlines. A deadline has passed when deadline - now, read as
// a signed 32-bit number, is 0 or less. Both clocks count the platform's one
// monotonic clock (platform/clock/clock.h), read once a round; tests put its fake
// (timing::FakeClock) in place.
#include <cstdint>

using TickTime = uint32_t;

// The clock a deadline counts on: the millisecond tick count, or the PC timer
// ticks for a program that keeps its time in those. A deadline is only compared
// on the clock it was made on.
enum class DeadlineClock { Milliseconds, PcTimerTicks };

TickTime TickCount();    // window system's millisecond count
uint32_t ClockTicks();   // PC timer ticks, 18.20648193359375 per second
TickTime DeadlineClockNow(DeadlineClock clock);  // the count of that clock

TickTime DeadlineAfterSeconds(int32_t s, DeadlineClock clock = DeadlineClock::Milliseconds);
TickTime DeadlineAfterMs(int32_t ms, DeadlineClock clock = DeadlineClock::Milliseconds);
// A deadline not yet passed is what the round waits for; one found passed is
// something the program acts on (the round is productive).
int32_t TimeRemaining(TickTime deadline, DeadlineClock clock = DeadlineClock::Milliseconds);
bool DeadlinePassed(TickTime deadline, DeadlineClock clock = DeadlineClock::Milliseconds);
// The moment, on the monotonic clock, at which `clock` reaches `deadline`
// (0 when it has been reached).
int64_t DeadlineMomentNs(TickTime deadline, DeadlineClock clock);
