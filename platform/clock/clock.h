#pragma once
// The one clock of the programs: the monotonic time in nanoseconds, and counted
// from it the window system's millisecond tick count and the BIOS time-of-day
// timer, so that neither ever jumps back; and the local date.
//
// A round (the work between two yields of the idle wait) reads the clock at most
// once, however many deadlines it tests. A busy loop's rounds take a microsecond
// or so (a put yields two million times a second), and a reading costs tens of
// nanoseconds: so a reading is kept across yields that return at once, for at
// most kYieldsPerReading of them, and renewed after every sleep, every wait that
// blocked in the kernel and every write to the terminal. The tick counts and the
// deadlines count that reading.
#include <poll.h>

#include <cstddef>
#include <cstdint>

namespace timing {

constexpr double kPcTicksPerSecond = 18.20648193359375;  // 1193180 / 65536

struct LocalDate {
  int year;       // e.g. 2026
  int month;      // 1..12
  int day;        // 1..31
  int dayOfWeek;  // 0 = Sunday
};

constexpr int kYieldsPerReading = 16;

// A fresh reading, in nanoseconds, for what measures time within a round.
int64_t MonotonicNs();
// The reading of the current round, in nanoseconds.
int64_t RoundNs();
// Ends the round's reading: the next RoundNs reads the clock again (after a
// sleep or a blocking call, or when the clock was moved).
void NextReading();
// A yield that returned at once: the reading is kept unless it is as old as the bound.
void NextRound();

// Milliseconds of the round's reading, as a wrapping 32-bit count.
uint32_t TickCount();
// PC timer ticks of the round's reading; no midnight wrap.
uint32_t PcTimerTicks();
LocalDate TodayLocal();

// The counts at a moment, unwrapped, and back: the first moment at which a
// count reads `count`.
uint64_t MsAt(int64_t ns);
uint64_t PcTicksAt(int64_t ns);
int64_t MomentOfMs(uint64_t count);
int64_t MomentOfPcTicks(uint64_t count);
// A time in seconds as PC timer ticks: rounded to nearest, halves away from zero.
int32_t PcTicksFor(double seconds);

// Where the readings come from, and how the idle wait sleeps on that time.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual int64_t ReadNs() = 0;
  virtual LocalDate Today() = 0;
  // Sleeps in ppoll on the descriptors until the clock reads untilNs (INT64_MAX:
  // no limit) or a signal comes; ppoll's result.
  virtual int SleepUntil(pollfd* fds, std::size_t count, int64_t untilNs) = 0;
};

// The system's clock, or a replacement (null puts the system's back).
ClockSource& Clock();
void SetClockSource(ClockSource* source);

}  // namespace timing
