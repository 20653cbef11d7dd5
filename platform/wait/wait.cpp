#include "platform/wait/wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/dos/clock.h"

namespace idle {
namespace {

constexpr int64_t kMaxSleepNs = 100'000'000;  // with no deadline noted
constexpr int64_t kActingNs = 1'000'000;      // at most, after an event
constexpr int kWakesBeforeLeftOut = 3;        // by one descriptor nobody reads

struct Watch {
  int fd;
  short events;
};

struct Pump {
  int id;
  std::function<void()> run;
  bool removed = false;
};

struct State {
  std::vector<Watch> watches;
  std::vector<Pump> pumps;
  std::vector<Pump> added;  // pumps added while the pumps run join after them
  int nextPumpId = 1;
  bool progress = true;        // the first yield never sleeps
  int64_t wakeAtNs = INT64_MAX;
  int64_t actingUntilNs = 0;  // acting on an event: no sleeping before then
  // A busy program notes progress for every piece it handles, too often to read the
  // clock each time: the first note of a round starts the acting time, and when more
  // follow, the yield that ends the round starts it again.
  bool notedThisRound = false;
  bool notedAgain = false;
  bool deepIdle = false;      // the last sleep ran out with nothing happening
  // Descriptors that woke sleeps and that nobody has read since, with how many
  // sleeps each woke. A loop that is not interested in one (a prompt while a
  // socket holds data) must not be woken by it again and again, so after a few
  // wakes the sleeps leave it out; a few, not one, because an operation may
  // yield more than once on its way to the read.
  struct Unread {
    int fd;
    int wakes;
  };
  std::vector<Unread> unread;
  bool inYield = false;
  uint64_t sleeps = 0;
};

State& S() {
  static State state;
  return state;
}

State::Unread* FindUnread(int fd) {
  for (State::Unread& u : S().unread)
    if (u.fd == fd) return &u;
  return nullptr;
}

int UnreadWakes(int fd) {
  const State::Unread* u = FindUnread(fd);
  return u ? u->wakes : 0;
}

// Returns whether a descriptor became ready.
bool Sleep() {
  State& s = S();
  bool woken = false;
  int64_t now = dos::MonotonicNs();
  // A program that has slept a whole round with nothing happening is waiting for its
  // deadline or a watched descriptor: it may sleep until the deadline in one go. Until
  // then (and with no deadline noted) a sleep is short, in case a yield that is not part
  // of a waiting loop found nothing to do.
  int64_t sleepNs = kMaxSleepNs;
  if (s.wakeAtNs != INT64_MAX)
    sleepNs = s.deepIdle ? s.wakeAtNs - now : std::min(sleepNs, s.wakeAtNs - now);
  s.deepIdle = false;
  if (sleepNs > 0) {
    std::vector<pollfd> fds;
    fds.reserve(s.watches.size());
    for (const Watch& w : s.watches) {
      if (w.events == 0 || UnreadWakes(w.fd) >= kWakesBeforeLeftOut) continue;
      fds.push_back({w.fd, w.events, 0});
    }
    timespec limit{time_t(sleepNs / 1'000'000'000), long(sleepNs % 1'000'000'000)};
    ++s.sleeps;
    int n = ppoll(fds.data(), fds.size(), &limit, nullptr);
    for (const pollfd& p : fds) {
      if (p.revents == 0) {
        std::erase_if(s.unread, [&](const State::Unread& u) { return u.fd == p.fd; });
      } else if (auto* u = FindUnread(p.fd)) {
        ++u->wakes;
      } else {
        s.unread.push_back({p.fd, 1});
      }
    }
    woken = n > 0;
    now = dos::MonotonicNs();
    s.deepIdle = n == 0 && s.wakeAtNs > now;
  }
  if (s.wakeAtNs <= now) {
    s.wakeAtNs = INT64_MAX;
    s.actingUntilNs = now + kActingNs;
  }
  return woken;
}

}  // namespace

void WatchFd(int fd, short events) {
  State& s = S();
  for (Watch& w : s.watches) {
    if (w.fd == fd) {
      w.events = events;
      return;
    }
  }
  s.watches.push_back({fd, events});
}

void UnwatchFd(int fd) {
  State& s = S();
  std::erase_if(s.watches, [fd](const Watch& w) { return w.fd == fd; });
  std::erase_if(s.unread, [fd](const State::Unread& u) { return u.fd == fd; });
}

void NoteProgress() {
  State& s = S();
  s.progress = true;
  s.deepIdle = false;
  s.unread.clear();
  if (s.notedThisRound) {
    s.notedAgain = true;
    return;
  }
  s.notedThisRound = true;
  s.actingUntilNs = dos::MonotonicNs() + kActingNs;
}

void NoteDeadlineNs(int64_t remainingNs) {
  if (remainingNs < 0) remainingNs = 0;
  State& s = S();
  if (remainingNs > 0) {  // waiting again
    s.actingUntilNs = 0;
    s.notedAgain = false;
  }
  int64_t at = dos::MonotonicNs() + remainingNs;
  if (at < s.wakeAtNs) s.wakeAtNs = at;
}

void NoteDeadlineMs(int64_t remainingMs) {
  if (remainingMs > INT64_MAX / 1'000'000) remainingMs = INT64_MAX / 1'000'000;
  NoteDeadlineNs(remainingMs * 1'000'000);
}

void NoteDeadlinePassed() { NoteProgress(); }

int AddPump(std::function<void()> pump) {
  State& s = S();
  int id = s.nextPumpId++;
  (s.inYield ? s.added : s.pumps).push_back({id, std::move(pump)});
  return id;
}

void RemovePump(int id) {
  State& s = S();
  for (Pump& p : s.pumps)
    if (p.id == id) p.removed = true;
  std::erase_if(s.added, [id](const Pump& p) { return p.id == id; });
  if (!s.inYield) std::erase_if(s.pumps, [](const Pump& p) { return p.removed; });
}

void Yield() {
  State& s = S();
  if (s.inYield) return;  // a pump that waits must not sleep or pump again
  s.inYield = true;
  if (s.notedAgain) s.actingUntilNs = dos::MonotonicNs() + kActingNs;
  s.notedThisRound = s.notedAgain = false;
  // After a descriptor woke the sleep the program gets one round to read it, even when
  // it yields again first (a receive that yields before reading).
  bool woken = !s.progress && dos::MonotonicNs() >= s.actingUntilNs && Sleep();
  s.progress = woken;
  // Pumps added or removed by a pump take effect after this round.
  for (Pump& p : s.pumps)
    if (!p.removed) p.run();
  s.inYield = false;
  std::erase_if(s.pumps, [](const Pump& p) { return p.removed; });
  for (Pump& p : s.added) s.pumps.push_back(std::move(p));
  s.added.clear();
}

uint64_t SleepCount() { return S().sleeps; }

}  // namespace idle
