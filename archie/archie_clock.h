#pragma once
// Where the search engine reads the time and the date, so tests can set both.
#include <cstdint>

#include "netlib/deadline.h"

struct CalendarDate {
  uint16_t year = 0;
  uint16_t month = 0;      // 1..12
  uint16_t day = 0;        // 1..31
  uint16_t dayOfWeek = 0;  // 0 = Sunday
};

class ArchieClock {
 public:
  virtual ~ArchieClock() = default;
  virtual TickTime Now() = 0;        // the millisecond tick count
  virtual CalendarDate Today() = 0;  // the local date
};

// The real clock: the library's tick count and the platform's local date.
ArchieClock& SystemArchieClock();
