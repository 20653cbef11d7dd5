#pragma once
// The ping period: from its text, rounded to whole milliseconds, changed by "+" and "-".
#include <cstdint>

#include "netlib/text.h"

// 2^(1/8): eight presses of "+" double the period, eight of "-" halve it.
extern const double kPeriodFactor;

// Milliseconds for a period text in whole seconds (1000 when empty), a 32-bit product.
double PeriodFromText(const Text& periodText);
// round(period), halves away from zero, kept modulo 65536.
uint16_t RoundPeriod(double period);
// "+" lengthens below 5000 ms, "-" shortens above 2 ms (bounds checked before the change);
// true when the key changed the period.
bool ChangePeriod(uint8_t key, double& period);
