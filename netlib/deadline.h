#pragma once
// Tick times and deadlines. A deadline has passed when deadline - now, read as
// a signed 32-bit number, is 0 or less.
#include <cstdint>
#include <functional>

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
int32_t TimeRemaining(TickTime deadline);
bool DeadlinePassed(TickTime deadline);

// Both clocks are read from one monotonic nanosecond count; tests put a fake
// one in its place (an empty function restores the system's).
void SetMonotonicClock(std::function<int64_t()> nowNs);
