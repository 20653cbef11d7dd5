/*
 * Converts between calendar fields and seconds since 1970 with integer arithmetic alone, and
 * prints a time as a compact UTC stamp. Both directions count years from March, so that a leap day
 * falls at the end of a year, and group them into eras of 400 years or 146097 days.
 */
#include "wellhead/civil_time.h"

#include <cstdio>

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // 1970-01-01 counts as month 10 of year 1969: doy is 306, doe 135080 and era 4, which gives day
  // 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

}  // namespace

int64_t SecondsFromCivil(const CivilTime& t) {
  return DaysFromCivil(t.year, unsigned(t.month), unsigned(t.day)) * 86400 + t.hour * 3600 +
         t.minute * 60 + t.second;
}

CivilTime CivilFromSeconds(int64_t seconds) {
  // Rounds down, not toward zero: -1 becomes day -1 with rest 86399, which is 23:59:59.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  CivilTime t;
  t.day = int(doy - (153 * mp + 2) / 5 + 1);
  t.month = int(mp < 10 ? mp + 3 : mp - 9);
  t.year = int(int64_t(yoe) + era * 400 + (t.month <= 2));
  t.hour = int(rest / 3600);
  t.minute = int(rest / 60 % 60);
  t.second = int(rest % 60);
  return t;
}

std::string ArchieTimeText(int64_t seconds) {
  CivilTime t = CivilFromSeconds(seconds);
  if (t.year < 0 || t.year > 9999) t = CivilTime{};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}
