#include "netlib/deadline.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/dos/clock.h"
#include "platform/wait/wait.h"

namespace {

constexpr int64_t kNsPerMs = 1'000'000;
// PC timer ticks: 1193180 / 65536 per second.
constexpr uint64_t kTickNumerator = 1193180, kTickDenominator = 65536ull * 1'000'000'000ull;

DeadlineClock currentClock = DeadlineClock::Milliseconds;

// Deadlines recently found not yet passed. Only such a deadline passing is an
// event the program acts on; one made with 0 seconds (a single attempt) is not,
// or every zero-wait call in a polling loop would keep the idle wait awake.
class Watched {
 public:
  void Remember(TickTime d) {
    if (std::find(list_.begin(), list_.begin() + count_, d) != list_.begin() + count_) return;
    if (count_ < list_.size()) {
      list_[count_++] = d;
    } else {
      list_[next_] = d;
      next_ = (next_ + 1) % list_.size();
    }
  }
  bool Forget(TickTime d) {
    auto end = list_.begin() + count_;
    auto it = std::find(list_.begin(), end, d);
    if (it == end) return false;
    *it = list_[--count_];
    return true;
  }
  void Clear() { count_ = next_ = 0; }

 private:
  std::array<TickTime, 8> list_{};
  std::size_t count_ = 0, next_ = 0;
};
Watched watched;

std::function<int64_t()>& FakeClock() {
  static std::function<int64_t()> clock;
  return clock;
}

int64_t NowNs() { return FakeClock() ? FakeClock()() : dos::MonotonicNs(); }

uint64_t MsAt(int64_t ns) { return uint64_t(ns / kNsPerMs); }

uint64_t PcTicksAt(int64_t ns) {
  return uint64_t(static_cast<unsigned __int128>(ns) * kTickNumerator / kTickDenominator);
}

// The full (unwrapped) count of the current clock at `ns`.
uint64_t CountAt(int64_t ns) {
  return currentClock == DeadlineClock::Milliseconds ? MsAt(ns) : PcTicksAt(ns);
}

// The first moment, in ns, at which the current clock reads `count`.
int64_t MomentOfCount(uint64_t count) {
  if (currentClock == DeadlineClock::Milliseconds) return int64_t(count) * kNsPerMs;
  auto scaled = static_cast<unsigned __int128>(count) * kTickDenominator;
  return int64_t((scaled + kTickNumerator - 1) / kTickNumerator);
}

// s x 18.20648193359375, rounded to nearest with halves away from zero.
uint32_t TicksFor(double seconds) {
  return uint32_t(uint64_t(std::llround(seconds * dos::kPcTicksPerSecond)));
}

}  // namespace

void SetMonotonicClock(std::function<int64_t()> nowNs) { FakeClock() = std::move(nowNs); }

void UseDeadlineClock(DeadlineClock clock) {
  currentClock = clock;
  watched.Clear();
}
DeadlineClock CurrentDeadlineClock() { return currentClock; }

TickTime TickCount() { return uint32_t(MsAt(NowNs())); }
uint32_t ClockTicks() { return uint32_t(PcTicksAt(NowNs())); }

TickTime DeadlineClockNow() { return uint32_t(CountAt(NowNs())); }

TickTime DeadlineAfterSeconds(int32_t s) {
  if (currentClock == DeadlineClock::Milliseconds) return DeadlineClockNow() + uint32_t(s) * 1000u;
  return DeadlineClockNow() + TicksFor(double(s));
}

TickTime DeadlineAfterMs(int32_t ms) {
  if (currentClock == DeadlineClock::Milliseconds) return DeadlineClockNow() + uint32_t(ms);
  return DeadlineClockNow() + TicksFor(ms / 1000.0);
}

int32_t TimeRemaining(TickTime deadline) {
  int64_t ns = NowNs();
  uint64_t now = CountAt(ns);
  auto remaining = int32_t(deadline - uint32_t(now));
  // The idle wait must wake by the moment the clock reaches the deadline, and
  // must not sleep while the loop acts on one that has passed.
  if (remaining > 0) {
    idle::NoteDeadlineNs(MomentOfCount(now + uint64_t(remaining)) - ns);
    watched.Remember(deadline);
  } else if (watched.Forget(deadline)) {
    idle::NoteDeadlinePassed();
  }
  return remaining;
}

bool DeadlinePassed(TickTime deadline) { return TimeRemaining(deadline) <= 0; }
