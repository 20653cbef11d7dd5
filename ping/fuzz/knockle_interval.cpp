// knockle's interval and count values, as they come from the command line or the
// environment: accepted only as plain decimals, and then exactly the number written.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ping/ping_settings.h"
#include "tests/fuzz/check.h"

namespace {

bool PlainDecimal(const std::string& s, bool point) {
  int digits = 0, points = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9') ++digits;
    else if (point && c == '.') ++points;
    else return false;
  }
  return digits > 0 && points <= 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  double ms = -1;
  if (IntervalFromText(text, ms)) {
    FuzzCheck(PlainDecimal(text, true));
    FuzzCheck(ms >= 0 && ms <= kMaxIntervalMs);
    // The number written, to the microsecond it keeps (strtod reads the same digits, but
    // rounds: ".000000999..." is 1e-6 to it, a microsecond above the one kept).
    double seconds = std::strtod(text.c_str(), nullptr);
    FuzzCheck(seconds * 1000 - ms > -1e-9 * (1 + ms) &&
              seconds * 1000 - ms < 0.001 + 1e-9 * (1 + ms));
  } else if (PlainDecimal(text, true)) {
    FuzzCheck(std::strtod(text.c_str(), nullptr) * 1000 > kMaxIntervalMs);  // only too long
  }
  uint32_t count = 0;
  if (CountFromText(text, count)) {
    FuzzCheck(PlainDecimal(text, false) && count >= 1);
    FuzzCheck(std::strtoull(text.c_str(), nullptr, 10) == count);
  }
  return 0;
}
