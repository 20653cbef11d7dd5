/*
 * Defines the options the ping program accepts and turns their texts into a PingAdditions.
 * ReadPingAdditions fetches each setting and passes count and interval to strict parsers, which
 * write their result only on success. A setting that is not found leaves its default in place.
 */
#include "ping/ping_settings.h"

#include "netlib/settings.h"

namespace {

constexpr ProgramSetting kSettings[] = {
    {"d"},
    {"count", "-count=N", "stop after N requests (answered or not), then the summary"},
    {"summary", "-summary",
     "at the end (count, Escape, Ctrl+C) the requests sent, the answers,\n"
     "the loss, the time and the round trips' min/avg/max/mdev, as\n"
     "ping shows them; exit code 1 when nothing was answered"},
    {"interval", "-interval=SECONDS", "the period in decimal seconds (0.2, 0.05)"},
    {"precise", "-precise", "round-trip times from the monotonic clock, ms with 3 decimals"},
    kInet6Setting,
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const std::span<const ProgramSetting> kKnockleSettings = kSettings;

bool IntervalFromText(const Text& text, double& ms) {
  // Whole milliseconds and the thousandths after them, counted exactly.
  uint64_t whole = 0, micro = 0;
  int digits = 0, decimals = 0;
  bool point = false;
  for (char c : text) {
    // A second point falls through to the digit test and is refused there.
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!IsDigit(c)) return false;
    ++digits;
    if (!point) {
      whole = whole * 10 + uint64_t(c - '0');
      // Checked at each digit, so whole never passes 65 between digits and a long text cannot
      // overflow it.
      if (whole * 1000 > uint64_t(kMaxIntervalMs)) return false;
    } else if (++decimals <= 6) {
      micro = micro * 10 + uint64_t(c - '0');
    }
  }
  if (digits == 0) return false;
  // Pads to six decimals: "0.05" gives micro 5 after two decimals, four more zeros make 50000, and
  // the result is 50 ms.
  for (; decimals < 6; ++decimals) micro *= 10;
  uint64_t totalMicroseconds = whole * 1'000'000 + micro;
  // The earlier check sees only whole seconds: 65.9 passes it and is refused here.
  if (totalMicroseconds > uint64_t(kMaxIntervalMs) * 1000) return false;
  ms = double(totalMicroseconds) / 1000.0;
  return true;
}

bool CountFromText(const Text& text, uint32_t& count) {
  // Ten characters hold the largest 32-bit number and cannot overflow n; leading zeros count
  // towards the ten.
  if (text.empty() || text.size() > 10) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    n = n * 10 + uint64_t(c - '0');
  }
  if (n == 0 || n > UINT32_MAX) return false;
  count = uint32_t(n);
  return true;
}

// Stops at the first unusable value, so a bad interval can leave the count already stored.
bool ReadPingAdditions(PingAdditions& a, Text& problem) {
  Text count = SettingValue("count");
  if (count != NotFound && !CountFromText(count, a.count)) {
    problem = "count=" + count + ": not a whole number of requests from 1 on";
    return false;
  }
  Text interval = SettingValue("interval");
  if (interval != NotFound) {
    if (!IntervalFromText(interval, a.intervalMs)) {
      problem = "interval=" + interval + ": not a number of seconds from 0 to 65.535";
      return false;
    }
    a.hasInterval = true;
  }
  // A count ends with the summary unless it is switched off in so many words.
  bool ownSummary = SettingValue("summary") != NotFound;
  a.summary = AdditionOn("summary") || (a.count > 0 && !ownSummary);
  a.precise = AdditionOn("precise");
  return true;
}
