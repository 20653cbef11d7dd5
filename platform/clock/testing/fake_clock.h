#pragma once
// The clock of the tests: time stands still until the test moves it, and the
// idle wait's sleeps run the time on to their end at once. Installed while it
// lives (the clock before it comes back after).
#include <cstdint>

#include "platform/clock/clock.h"

namespace timing {

class FakeClock final : public ClockSource {
 public:
  explicit FakeClock(int64_t startNs = 100'000'000'000);  // 100 000 ms
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  int64_t ReadNs() override;
  LocalDate Today() override { return today; }
  // Descriptors ready now end the sleep at once; otherwise the time moves on to
  // untilNs. A sleep without a limit would never end here: it returns as a
  // signal would (-1, EINTR) and is counted.
  int SleepUntil(pollfd* fds, std::size_t count, int64_t untilNs) override;

  int64_t NowNs() const { return now_; }
  uint32_t NowMs() const { return uint32_t(MsAt(now_)); }
  void SetNs(int64_t ns);
  void SetMs(uint64_t ms) { SetNs(MomentOfMs(ms)); }
  void AdvanceNs(int64_t ns) { SetNs(now_ + ns); }
  void AdvanceMs(int64_t ms) { AdvanceNs(ms * 1'000'000); }
  // Each reading moves the time on by this much afterwards (0: it stands still).
  int64_t stepPerReadingNs = 0;

  LocalDate today{1994, 5, 15, 0};
  int readings = 0;         // how often the time was read
  int unlimitedSleeps = 0;

 private:
  ClockSource* previous_;
  int64_t now_;
};

}  // namespace timing
