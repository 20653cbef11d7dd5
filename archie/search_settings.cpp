/*
 * Turns the maxhits and modern settings into the values one search runs with, and words the
 * title's status once its hits are counted.
 */
#include "archie/search_settings.h"

#include <algorithm>

#include "archie/archie_query.h"
#include "netlib/program_settings.h"
#include "netlib/settings.h"

SearchSettings ReadSearchSettings() {
  SearchSettings settings;
  settings.maxHits = kMaxHits;
  bool modern = AdditionOn(kModernKey);
  settings.wholeErrors = settings.moreNote = modern;
  Text value = SettingValue("maxhits");
  if (value == NotFound) {
    if (modern) settings.maxHits = kModernMaxHits;
  } else if (int32_t n = TextToInt(value); n > 0) {
    // Capped while still 32 bits wide: 70000 gives 5000, where narrowing first would wrap it to
    // 4464 and slip under the cap.
    settings.maxHits = uint16_t(std::min<int32_t>(n, kMostMaxHits));
  }
  return settings;
}

Text ListedStatus(const SearchSettings& settings, uint32_t hits) {
  if (!settings.moreNote || hits < settings.maxHits) return "inactive";
  // The server stopped at the number asked for: there may be more than it gave.
  return "inactive - " + std::to_string(hits) + " hits, the most asked for: more may exist";
}
