/*
 * Stands in for the system clock through the shared source pointer, from construction to
 * destruction. Nested clocks must end in reverse order, as each puts back the one it found.
 */
#include "platform/clock/testing/fake_clock.h"

#include <cerrno>
#include <climits>

namespace timing {

FakeClock::FakeClock(int64_t startNs) : previous_(&Clock()), now_(startNs) { SetClockSource(this); }

FakeClock::~FakeClock() { SetClockSource(previous_); }

int64_t FakeClock::ReadNs() {
  int64_t at = now_;
  ++readings;
  now_ += stepPerReadingNs;
  return at;
}

void FakeClock::SetNs(int64_t ns) {
  now_ = ns;
  NextReading();  // the clock moved: the round reads it again
}

int FakeClock::SleepUntil(pollfd* fds, std::size_t count, int64_t untilNs) {
  const timespec none{0, 0};
  // The zero timeout checks the descriptors without really sleeping.
  int n = ppoll(fds, count, &none, nullptr);
  if (n != 0) return n;
  if (untilNs == INT64_MAX) {
    ++unlimitedSleeps;
    errno = EINTR;
    return -1;
  }
  // A moment already past must not turn the time back.
  if (untilNs > now_) now_ = untilNs;
  return 0;
}

}  // namespace timing
