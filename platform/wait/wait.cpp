#include "platform/wait/wait.h"

#include <poll.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#ifndef NDEBUG
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#else
#include <execinfo.h>
#include <unistd.h>
#endif
#endif

#include "platform/clock/clock.h"

namespace idle {
namespace {

struct Pump {
  int id;
  std::function<void()> run;
  bool removed = false;
};

struct Wanted {
  pollfd p;
  uint64_t firstRound;  // the first round since the last finding that probed it (0: pumps only)
};

struct State {
  // What the rounds since the last finding waited for.
  std::vector<Wanted> wanted;
  int64_t wakeAtNs = INT64_MAX;
  uint64_t round = 1;
  bool found = true;       // in this round (the first yield never sleeps)
  bool cameRound = false;  // since the last finding, a round probed what an earlier one did
  std::vector<pollfd> watched;    // the pumps' standing interests
  std::vector<pollfd> lastSleep;  // what the last sleep polled, with what it found
  bool afterSleep = false;        // the round began with a sleep
  std::vector<Pump> pumps;
  std::vector<Pump> added;  // pumps added while the pumps run join after them
  int nextPumpId = 1;
  bool inYield = false;
  bool pumpsChanged = false;  // pumps added or removed while the pumps ran
  uint64_t sleeps = 0;
#ifndef NDEBUG
  bool foundHere = false;  // Found was called in this round (a sleep's wake-up is not a finding)
  int idleRounds = 0;      // rounds in a row without a finding
  std::vector<pollfd> probed;  // what those rounds wanted, pumps included
  int64_t probedAtNs = INT64_MAX;
#endif
};

// Constant-initialized: no guard on each call, and it outlives every dynamic
// static (an exit handler may still yield).
constinit State state;
State& S() { return state; }

void Sleep(State& s) {
  ++s.sleeps;
  s.lastSleep.clear();
  for (const Wanted& w : s.wanted) s.lastSleep.push_back(w.p);
  for (const pollfd& w : s.watched) {
    auto same = std::find_if(s.lastSleep.begin(), s.lastSleep.end(),
                             [&w](const pollfd& p) { return p.fd == w.fd; });
    if (same != s.lastSleep.end()) same->events |= w.events;
    else s.lastSleep.push_back(w);
  }
  timing::Clock().SleepUntil(s.lastSleep.data(), s.lastSleep.size(), s.wakeAtNs);
}

#ifndef NDEBUG
// Far more than a sound loop takes to come round (two or three rounds after a
// finding), few enough to fail a test in well under a second.
constexpr int kSpinRounds = 10000;

std::string EventNames(short events) {
  std::string names;
  for (auto [bit, name] : {std::pair{POLLIN, "in"}, {POLLOUT, "out"}, {POLLPRI, "urgent"}})
    if (events & bit) names += (names.empty() ? "" : "+") + std::string(name);
  return names.empty() ? "none" : names;
}

// A loop that keeps coming back without finding anything burns a core: one of
// its probes forgot to say what it waited for (Want: the loop never comes round
// to sleep) or that it found something (Found: the loop sleeps, is woken at
// once by what it leaves there, and goes on). Fail where a test sees it.
void SpinCheck(State& s) {
  bool found = s.foundHere;
  s.foundHere = false;
  if (found) {
    s.idleRounds = 0;
    s.probed.clear();
    s.probedAtNs = INT64_MAX;
    return;
  }
  for (const Wanted& w : s.wanted) {
    auto same = std::find_if(s.probed.begin(), s.probed.end(),
                             [&w](const pollfd& p) { return p.fd == w.p.fd; });
    if (same != s.probed.end()) same->events |= w.p.events;
    else s.probed.push_back(w.p);
  }
  s.probedAtNs = std::min(s.probedAtNs, s.wakeAtNs);
  if (++s.idleRounds < kSpinRounds) return;
  std::string what;
  for (const pollfd& p : s.probed)
    what += " fd " + std::to_string(p.fd) + " (" + EventNames(p.events) + ")";
  if (s.probedAtNs != INT64_MAX) what += " a deadline";
  std::fprintf(stderr,
               "idle wait: %d rounds in a row found nothing; they waited for:%s "
               "(a probe forgot idle::Want or idle::Found)\n",
               s.idleRounds, what.empty() ? " nothing" : what.c_str());
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_print_stack_trace();
#else
  void* frames[32];
  backtrace_symbols_fd(frames, backtrace(frames, 32), STDERR_FILENO);
#endif
  std::abort();
}
#endif

void Add(int fd, short events, bool probed) {
  State& s = S();
  // A productive round does not sleep and drops what it waited for: a busy
  // loop pays nothing for its probes.
  if (s.found || fd < 0 || events == 0) return;
  // Pumps run on every yield, and a call about to probe has not looked yet: only
  // the program's own probes that found nothing tell that its loop came round.
  uint64_t round = s.inYield || !probed ? 0 : s.round;
  for (Wanted& w : s.wanted) {
    if (w.p.fd != fd) continue;
    w.p.events |= events;
    if (w.firstRound != 0 && w.firstRound < round) s.cameRound = true;
    if (w.firstRound == 0) w.firstRound = round;
    return;
  }
  s.wanted.push_back({{fd, events, 0}, round});
}

}  // namespace

void Want(int fd, short events) { Add(fd, events, true); }

void WantAhead(int fd, short events) { Add(fd, events, false); }

void WantAt(int64_t momentNs) {
  State& s = S();
  if (!s.found && momentNs < s.wakeAtNs) s.wakeAtNs = momentNs;
}

void Forget(int fd) {
  State& s = S();
  std::erase_if(s.wanted, [fd](const Wanted& w) { return w.p.fd == fd; });
  std::erase_if(s.lastSleep, [fd](const pollfd& p) { return p.fd == fd; });
}

void Found() {
  S().found = true;
#ifndef NDEBUG
  S().foundHere = true;
#endif
}

void Watch(int fd, short events) {
  if (fd < 0 || events == 0) return;
  State& s = S();
  for (pollfd& w : s.watched) {
    if (w.fd == fd) {
      w.events |= events;
      return;
    }
  }
  s.watched.push_back({fd, events, 0});
}

void Unwatch(int fd) {
  std::erase_if(S().watched, [fd](const pollfd& w) { return w.fd == fd; });
}

int AddPump(std::function<void()> pump) {
  State& s = S();
  int id = s.nextPumpId++;
  (s.inYield ? s.added : s.pumps).push_back({id, std::move(pump)});
  s.pumpsChanged = s.pumpsChanged || s.inYield;
  return id;
}

void RemovePump(int id) {
  State& s = S();
  for (Pump& p : s.pumps)
    if (p.id == id) p.removed = s.pumpsChanged = true;
  std::erase_if(s.added, [id](const Pump& p) { return p.id == id; });
  if (!s.inYield) std::erase_if(s.pumps, [](const Pump& p) { return p.removed; });
}

bool Yield() {
  State& s = S();
  if (s.inYield) return false;  // a pump that waits must not sleep or pump again
  s.inYield = true;
  // Pumps added or removed by a pump take effect after this round.
  for (Pump& p : s.pumps)
    if (!p.removed) p.run();
#ifndef NDEBUG
  SpinCheck(s);
#endif
  s.afterSleep = false;
  bool productive = s.found;
  if (s.found) {
    // What was waited for before is answered or no longer asked: the loop starts over.
    s.found = false;
    s.cameRound = false;
    s.wanted.clear();
    s.wakeAtNs = INT64_MAX;
  } else if (s.cameRound && (!s.wanted.empty() || !s.watched.empty() || s.wakeAtNs != INT64_MAX)) {
    Sleep(s);
    s.afterSleep = true;
    s.found = true;  // whatever ended the sleep is the next round's to find
  }
  ++s.round;
  if (s.afterSleep) timing::NextReading();
  else timing::NextRound();
  s.inYield = false;
  if (s.pumpsChanged) {
    s.pumpsChanged = false;
    std::erase_if(s.pumps, [](const Pump& p) { return p.removed; });
    for (Pump& p : s.added) s.pumps.push_back(std::move(p));
    s.added.clear();
  }
  return productive;
}

bool ReadyInLastSleep(int fd) {
  if (!S().afterSleep) return false;
  for (const pollfd& p : S().lastSleep)
    if (p.fd == fd) return p.revents != 0;
  return false;
}

uint64_t Round() { return S().round; }

uint64_t SleepCount() { return S().sleeps; }

}  // namespace idle
