#pragma once
// What the settings add to seekwell's searches: maxhits, and what modern switches on.
#include <cstdint>

#include "netlib/text.h"

constexpr uint16_t kModernMaxHits = 1000;  // maxhits with modern
constexpr uint16_t kMostMaxHits = 5000;    // a larger maxhits counts as this

struct SearchSettings {
  uint16_t maxHits = 100;  // the request's first number
  bool wholeErrors = false;  // a reply line starting with ERROR shown whole
  bool moreNote = false;     // the title says when the hits reach maxHits
};

// maxhits=N: a whole number from 1 (larger ones count as kMostMaxHits); anything else,
// or off, is the classic 100. Without it, modern asks for kModernMaxHits.
SearchSettings ReadSearchSettings();

// The window title's status once a search has listed `hits` entries.
Text ListedStatus(const SearchSettings& settings, uint32_t hits);
