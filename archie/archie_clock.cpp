/*
 * Narrows the platform's local date to the 16-bit fields of CalendarDate.
 */
#include "archie/archie_clock.h"

#include "platform/dos/clock.h"

CalendarDate TodayCalendarDate() {
  dos::LocalDate date = dos::TodayLocal();
  return {uint16_t(date.year), uint16_t(date.month), uint16_t(date.day), uint16_t(date.dayOfWeek)};
}
