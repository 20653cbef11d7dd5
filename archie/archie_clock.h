#pragma once
// The local date as the search engine's listing uses it. The engine reads the
// time and the date from the platform's one clock (platform/clock/clock.h); tests
// put its fake in place.
#include <cstdint>

struct CalendarDate {
  uint16_t year = 0;
  uint16_t month = 0;      // 1..12
  uint16_t day = 0;        // 1..31
  uint16_t dayOfWeek = 0;  // 0 = Sunday
};

CalendarDate TodayCalendarDate();
