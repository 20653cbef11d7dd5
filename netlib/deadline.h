#pragma once
// Tick times and deadlines. A deadline has passed when deadline - now, read as
// a signed 32-bit number, is 0 or less. Both clocks count the platform's one
// monotonic clock (platform/dos/clock.h), read once a round; tests put its fake
// (dos::FakeClock) in place.
#include <cstdint>

using TickTime = uint32_t;

// The clock the four deadline operations count on: the millisecond tick count
// (every program but the route tracer) or the PC timer ticks (the route tracer).
enum class DeadlineClock { Milliseconds, PcTimerTicks };
void UseDeadlineClock(DeadlineClock clock);
DeadlineClock CurrentDeadlineClock();

TickTime TickCount();    // window system's millisecond count
uint32_t ClockTicks();   // PC timer ticks, 18.20648193359375 per second
TickTime DeadlineClockNow();  // the count of the current deadline clock

TickTime DeadlineAfterSeconds(int32_t s);
TickTime DeadlineAfterMs(int32_t ms);
// A deadline not yet passed is what the round waits for; one found passed is
// something the program acts on (the round is productive).
int32_t TimeRemaining(TickTime deadline);
bool DeadlinePassed(TickTime deadline);
// The moment, on the monotonic clock, at which the current clock reaches `deadline`
// (0 when it has been reached).
int64_t DeadlineMomentNs(TickTime deadline);
