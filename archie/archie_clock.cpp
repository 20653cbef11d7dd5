/*
 * Converts the platform clock's local date into the listing's 16-bit date fields.
 */
#include "archie/archie_clock.h"

#include "platform/clock/clock.h"

CalendarDate TodayCalendarDate() {
  timing::LocalDate date = timing::TodayLocal();
  return {uint16_t(date.year), uint16_t(date.month), uint16_t(date.day), uint16_t(date.dayOfWeek)};
}
