/*
 * Reads the period from text, scales it by key and rounds it to 16 bits. It stays a double between
 * key presses, so rounding errors do not add up.
 */
#include "ping/period.h"

#include <cmath>

const double kPeriodFactor = std::sqrt(std::sqrt(std::sqrt(2.0)));

double PeriodFromText(const Text& periodText) {
  if (periodText.empty()) return 1000;
  // The product wraps like the 32-bit arithmetic it is.
  uint32_t product = uint32_t(TextToInt(periodText)) * 1000u;
  // Read as signed, so a product of 2^31 or more comes out negative.
  return double(int32_t(product));
}

uint16_t RoundPeriod(double period) {
  // fmod keeps the sign: -1000 stays -1000 and becomes 64536 below.
  double whole = std::fmod(std::round(period), 65536.0);
  if (std::isnan(whole)) return 0;  // a period pushed to infinity
  if (whole < 0) whole += 65536.0;
  return uint16_t(uint32_t(whole) & 0xFFFF);
}

bool ChangePeriod(uint8_t key, double& period) {
  // The bound is tested before the step, so 4999 still grows to about 5451.
  if (key == '+' && period < 5000) {
    period *= kPeriodFactor;
    return true;
  }
  if (key == '-' && period > 2) {
    period /= kPeriodFactor;
    return true;
  }
  return false;
}
