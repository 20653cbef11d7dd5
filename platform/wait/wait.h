#pragma once
// Waiting without burning a core. (Namespace `idle`: `wait` would clash with POSIX wait().)
//
// Every wait in the programs is a polling loop over zero-wait calls; a round is
// the work between two yields, and a loop may yield more than once (a socket
// call and the key test). The zero-wait calls tell the wait what they looked
// at: a probe that finds nothing adds its descriptor and events, or its
// deadline, to what the loop waits for; one that finds something (bytes moved,
// a key read, a deadline passed, a message dispatched, the screen changed) makes
// its round productive, and the loop starts over: what it waited for before is
// dropped. The yield returns at once after a productive round. Otherwise, once
// the loop has come round (a round probed what an earlier one since the last
// finding did, so all the loop looks at is known), it sleeps in one ppoll on
// those descriptors until the nearest deadline (without limit when there is
// none; a signal ends it too). A sleep ends because something came, so the
// round after it is productive. A loop that looked at nothing does not sleep.
#include <cstdint>
#include <functional>

namespace idle {

// A probe of fd found none of `events` (POLLIN, POLLOUT, POLLPRI): the loop waits for them.
void Want(int fd, short events);
// A call about to probe fd after its yield (a receive, a send): the sleep in that
// yield ends when they come, but nothing has been looked at yet.
void WantAhead(int fd, short events);
// A deadline not yet passed: the loop waits until the monotonic clock
// (timing::RoundNs) reads momentNs.
void WantAt(int64_t momentNs);
// A descriptor closed: no longer part of the round.
void Forget(int fd);
// The round found something or acted: its yield does not sleep.
void Found();

// A standing interest of a pump: fd's events are part of every sleep until
// Unwatch, as if the pump wanted them on each yield (without the cost of it).
void Watch(int fd, short events);
void Unwatch(int fd);

// Work that runs on every Yield before the round is judged: the console reading
// pending input and writing output, the window system dispatching its events.
// What pumps want is waited for too, but being on every yield, they do not tell
// that a loop came round. Returns an id for RemovePump.
int AddPump(std::function<void()> pump);
void RemovePump(int id);

// The yield of every polling loop: the pumps run, then the round ends as above.
// Returns whether the round found something (a pump's finding included).
//
// In builds with assertions (not Release), 10 000 rounds in a row without a
// finding (a sleep's wake-up is none) abort, naming what those rounds waited
// for: one of the loop's probes forgot Want or Found.
bool Yield();

// The number of the current round: it grows by one on each yield (for a call
// that yields only when its loop has not yielded since it last did).
uint64_t Round();

// Whether the sleep this round began with found fd ready (for a pump that reads it
// only then).
bool ReadyInLastSleep(int fd);
// For tests and benchmarks: how many times Yield slept in ppoll.
uint64_t SleepCount();

}  // namespace idle
