#include "archie/archie_clock.h"

#include <chrono>

#include "platform/dos/clock.h"

namespace {

class SystemClock final : public ArchieClock {
 public:
  TickTime Now() override { return TickCount(); }

  CalendarDate Today() override {
    dos::LocalDate date = dos::TodayLocal();
    std::chrono::year_month_day ymd{std::chrono::year{date.year},
                                    std::chrono::month{unsigned(date.month)},
                                    std::chrono::day{unsigned(date.day)}};
    std::chrono::weekday weekday{std::chrono::sys_days{ymd}};
    return {uint16_t(date.year), uint16_t(date.month), uint16_t(date.day),
            uint16_t(weekday.c_encoding())};
  }
};

}  // namespace

ArchieClock& SystemArchieClock() {
  static SystemClock clock;
  return clock;
}
