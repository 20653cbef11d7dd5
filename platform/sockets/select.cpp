// Windows Sockets descriptor sets and select, over poll.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/sockets/bsd.h"
#include "platform/sockets/internal.h"
#include "platform/wait/wait.h"

namespace winsock {
using detail::SocketInfo;

namespace {

constexpr int kSetSize = 64;

int Count(const fd_set* set) { return set ? std::min<int>(set->fd_count, kSetSize) : 0; }

struct Entry {
  SOCKET s;
  SocketInfo* info;
  bool read = false, write = false, except = false;
};

// A pending connect whose outcome poll has seen: record success or failure.
void ResolveConnect(SOCKET s, SocketInfo& info, const bsd::Readiness& r) {
  if (!info.connectPending || !(r.writable || r.error)) return;
  int error = 0;
  if (bsd::PendingError(s, error) != 0) error = -1;
  info.connectPending = false;
  info.connectFailed = error != 0;
  info.connectError = error > 0 ? detail::NumberForErrno(error) : error != 0 ? WSAENETDOWN : 0;
  idle::Found();  // the connection is made or has failed: the program acts on it
}

}  // namespace

void FD_ZERO(fd_set& set) { set.fd_count = 0; }

void FD_SET(SOCKET s, fd_set& set) {
  if (FD_ISSET(s, set) || set.fd_count >= kSetSize) return;
  set.fd_array[set.fd_count++] = s;
}

bool FD_ISSET(SOCKET s, const fd_set& set) {
  int n = Count(&set);
  return std::find(set.fd_array, set.fd_array + n, s) != set.fd_array + n;
}

int select(int, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout) {
  std::vector<Entry> entries;
  auto collect = [&](fd_set* set, bool Entry::*which) {
    for (int i = 0; i < Count(set); ++i) {
      SOCKET s = set->fd_array[i];
      auto it = std::find_if(entries.begin(), entries.end(), [s](const Entry& e) { return e.s == s; });
      if (it == entries.end()) {
        SocketInfo* info = detail::Lookup(s);
        if (!info) return false;
        it = entries.insert(entries.end(), Entry{s, info});
      }
      (*it).*which = true;
    }
    return true;
  };
  if (!collect(readfds, &Entry::read) || !collect(writefds, &Entry::write) ||
      !collect(exceptfds, &Entry::except))
    return SOCKET_ERROR;
  if (entries.empty() || (timeout && (timeout->tv_sec < 0 || timeout->tv_usec < 0))) {
    detail::FailWith(WSAEINVAL);
    return SOCKET_ERROR;
  }

  // A select that may block sleeps in the idle wait (the pumps go on running),
  // and counts its limit on a fresh reading.
  bool mayBlock = !timeout || timeout->tv_sec > 0 || timeout->tv_usec > 0;
  int64_t endNs = -1;
  if (timeout && mayBlock)
    endNs = timing::MonotonicNs() + std::min<int64_t>(timeout->tv_sec, INT32_MAX) * 1'000'000'000 +
            std::min<int64_t>(timeout->tv_usec, 1'000'000'000) * 1000;
  std::vector<bsd::Interest> want;
  for (const Entry& e : entries)
    want.push_back({e.s, e.read, e.write || (e.except && e.info->connectPending), e.except});
  std::vector<bsd::Readiness> ready(entries.size());
  std::vector<Entry> hits;
  for (;;) {
    std::fill(ready.begin(), ready.end(), bsd::Readiness{});
    if (bsd::Poll(want.data(), ready.data(), int(want.size()), 0) < 0) {
      detail::FailWithErrno(errno);
      return SOCKET_ERROR;
    }
    hits.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      if (ready[i].invalid) {
        detail::FailWith(WSAENOTSOCK);
        return SOCKET_ERROR;
      }
      ResolveConnect(e.s, *e.info, ready[i]);
      Entry hit{e.s, e.info};
      // Bytes read ahead, or decoded by a layer, are there to read.
      short unused;
      hit.read = e.read && (ready[i].readable || e.info->ahead.Size() > 0 ||
                            (e.info->layer && (e.info->layer->Readable(false, unused) > 0 ||
                                                e.info->layer->Ended())));
      // A socket in error is ready both ways: the call fails at once instead of blocking.
      hit.write = e.write && (ready[i].writable || ready[i].error) && !e.info->connectPending &&
                  !e.info->connectFailed;
      hit.except = e.except && (ready[i].urgent || e.info->connectFailed);
      if (hit.read || hit.write || hit.except) hits.push_back(hit);
    }
    if (!hits.empty() || !mayBlock || (endNs >= 0 && timing::MonotonicNs() >= endNs)) break;
    for (std::size_t i = 0; i < entries.size(); ++i)
      idle::Want(entries[i].s, short((want[i].read ? POLLIN : 0) | (want[i].write ? POLLOUT : 0) |
                                     (want[i].urgent ? POLLPRI : 0)));
    if (endNs >= 0) idle::WantAt(endNs);
    idle::Yield();
  }
  // What was not ready is what the round waits for; a socket found ready is
  // not progress by itself (what the program then reads or accepts is), so one
  // left unread cannot keep the program awake.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    auto hit = std::find_if(hits.begin(), hits.end(), [&](const Entry& h) { return h.s == e.s; });
    short events = 0;
    if (e.read && (hit == hits.end() || !hit->read)) events |= POLLIN;
    if (want[i].write && (hit == hits.end() || !hit->write)) events |= POLLOUT;
    if (e.except && (hit == hits.end() || !hit->except)) events |= POLLPRI;
    idle::Want(e.s, events);
  }

  int total = 0;
  auto keep = [&](fd_set* set, bool Entry::*which) {
    if (!set) return;
    set->fd_count = 0;
    for (const Entry& h : hits)
      if (h.*which) {
        set->fd_array[set->fd_count++] = h.s;
        ++total;
      }
  };
  keep(readfds, &Entry::read);
  keep(writefds, &Entry::write);
  keep(exceptfds, &Entry::except);
  return total;
}

}  // namespace winsock
