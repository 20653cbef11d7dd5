/*
 * Derives the millisecond and timer tick counts from one monotonic nanosecond reading, and the
 * date from the wall clock.
 */
#include "platform/dos/clock.h"

#include <ctime>

namespace dos {

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The cast keeps the low 32 bits, so the count starts again at 0 after about 49.7 days.
uint32_t TickCount() { return uint32_t(MonotonicNs() / 1000000); }

uint32_t PcTimerTicks() {
  // ns * 18.20648193359375 / 1e9 == ns * 1193180 / (65536 * 1e9), exact in 128 bits.
  auto ns = static_cast<unsigned __int128>(MonotonicNs());
  return uint32_t(ns * 1193180u / (65536ull * 1000000000ull));
}

LocalDate TodayLocal() {
  time_t now = time(nullptr);
  tm parts{};
  localtime_r(&now, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

}  // namespace dos
