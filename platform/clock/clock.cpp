/*
 * Supplies time to the programs from one replaceable source. RoundNs keeps a reading that the tick
 * counts share, and NextReading or NextRound makes it lapse, while MonotonicNs goes to the source
 * every time. The conversions between nanoseconds and counts work on plain numbers and touch none
 * of this state, which has no locking.
 */
#include "platform/clock/clock.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>

namespace timing {
namespace {

constexpr int64_t kNsPerMs = 1'000'000;
// PC timer ticks: 1193180 / 65536 per second, exact in 128 bits.
constexpr uint64_t kTickNumerator = 1193180, kTickDenominator = 65536ull * 1'000'000'000ull;

class SystemClock final : public ClockSource {
 public:
  int64_t ReadNs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  }

  LocalDate Today() override {
    time_t now = time(nullptr);
    tm parts{};
    localtime_r(&now, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_wday};
  }

  int SleepUntil(pollfd* fds, std::size_t count, int64_t untilNs) override {
    if (untilNs == INT64_MAX) return ppoll(fds, count, nullptr, nullptr);
    int64_t left = untilNs - ReadNs();  // the sleep's own reading: it starts now
    // ppoll rejects a negative timeout, so a moment already past becomes a poll that returns at
    // once.
    if (left < 0) left = 0;
    timespec limit{time_t(left / 1'000'000'000), long(left % 1'000'000'000)};
    return ppoll(fds, count, &limit, nullptr);
  }
};

SystemClock systemClock;
ClockSource* source = &systemClock;
bool haveReading = false;
int64_t reading = 0;
int yieldsLeft = 0;  // before the reading is renewed

}  // namespace

ClockSource& Clock() { return *source; }

void SetClockSource(ClockSource* replacement) {
  source = replacement ? replacement : &systemClock;
  // A reading from the old source must not be compared with moments of the new one.
  haveReading = false;
}

// Leaves the kept reading as it is, so RoundNs may still return an earlier time.
int64_t MonotonicNs() { return source->ReadNs(); }

int64_t RoundNs() {
  if (!haveReading) {
    reading = source->ReadNs();
    haveReading = true;
    yieldsLeft = kYieldsPerReading;
  }
  return reading;
}

void NextReading() { haveReading = false; }

void NextRound() {
  // The sixteenth yield after a reading drops it; with none kept there is nothing to count.
  if (haveReading && --yieldsLeft <= 0) haveReading = false;
}

uint64_t MsAt(int64_t ns) { return uint64_t(ns / kNsPerMs); }

uint64_t PcTicksAt(int64_t ns) {
  // In 64 bits the product would overflow after little more than four hours of clock time.
  return uint64_t(static_cast<unsigned __int128>(ns) * kTickNumerator / kTickDenominator);
}

int64_t MomentOfMs(uint64_t count) { return int64_t(count) * kNsPerMs; }

int64_t MomentOfPcTicks(uint64_t count) {
  auto scaled = static_cast<unsigned __int128>(count) * kTickDenominator;
  // Rounds up because PcTicksAt rounds down: tick 1 begins at 54,925,494 ns, and one nanosecond
  // earlier still counts as 0.
  return int64_t((scaled + kTickNumerator - 1) / kTickNumerator);
}

int32_t PcTicksFor(double seconds) { return int32_t(std::llround(seconds * kPcTicksPerSecond)); }

uint32_t TickCount() { return uint32_t(MsAt(RoundNs())); }

uint32_t PcTimerTicks() { return uint32_t(PcTicksAt(RoundNs())); }

LocalDate TodayLocal() { return source->Today(); }

}  // namespace timing
