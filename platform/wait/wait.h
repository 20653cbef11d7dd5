#pragma once
// Waiting without burning a core. (Namespace `idle`: `wait` would clash with POSIX wait().)
//
// Every wait in the programs is a polling loop over zero-wait calls that
// yields on each round. Yield() sleeps in poll() on the program's descriptors
// when the previous round made no I/O progress, and wakes in time for the
// nearest deadline a loop has just found not yet passed.
#include <cstdint>
#include <functional>

namespace idle {

// Descriptors the idle sleep watches. events: POLLIN and/or POLLOUT.
// Watching an fd again replaces its events; events 0 keeps it registered but ignored.
void WatchFd(int fd, short events);
void UnwatchFd(int fd);

// Something happened (bytes moved, a key arrived or was read, a timer ran): the program acts
// on it now, so yields do not sleep until a loop notes a deadline not yet passed again
// (it waits again) or 1 ms has gone by.
void NoteProgress();

// A loop found a deadline that has not yet passed: it will look again within `remainingMs`.
// The sleep ends no later than that (kept as an absolute monotonic time, the nearest wins).
void NoteDeadlineMs(int64_t remainingMs);
// Same, in nanoseconds, for clocks finer than a millisecond.
void NoteDeadlineNs(int64_t remainingNs);

// A loop found its deadline passed: the same as progress. A sleep that ran to a noted
// deadline, or that a descriptor woke, counts the same.
void NoteDeadlinePassed();

// Work that runs on every Yield after the sleep: the console reading pending
// input, the window system dispatching its events. Returns an id for RemovePump.
int AddPump(std::function<void()> pump);
void RemovePump(int id);

// The yield of every polling loop: sleep if idle (at most until the nearest
// noted deadline, at most 100 ms otherwise), then run the pumps.
void Yield();

// For tests and benchmarks: how many times Yield actually slept.
uint64_t SleepCount();

}  // namespace idle
