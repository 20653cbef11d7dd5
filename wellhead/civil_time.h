#pragma once
// Calendar dates as seconds since 1970 (UTC), without the C library's time zone state.
#include <cstdint>
#include <string>

struct CivilTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

int64_t SecondsFromCivil(const CivilTime& t);
CivilTime CivilFromSeconds(int64_t seconds);

// "YYYYMMDDhhmmssZ", the form of the LAST-MODIFIED attribute.
std::string ArchieTimeText(int64_t seconds);
