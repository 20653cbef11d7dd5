#pragma once
// knockle's own settings: the classic "d" and the additions (count, summary, interval,
// precise), each from its option or its environment variable.
#include <cstdint>
#include <span>

#include "netlib/program_settings.h"
#include "netlib/text.h"

extern const std::span<const ProgramSetting> kKnockleSettings;

// The largest interval: the period shown is 16 bits of milliseconds.
constexpr double kMaxIntervalMs = 65535;

struct PingAdditions {
  uint32_t count = 0;  // requests to send, 0: until stopped
  bool summary = false;
  bool precise = false;
  bool hasInterval = false;
  double intervalMs = 0;
};

// Seconds as a decimal number ("2", "0.05", ".5", "1."), 0 to 65.535, to milliseconds.
// Only digits and one point: no sign, exponent, blank or other spelling.
bool IntervalFromText(const Text& text, double& ms);
// A whole number of requests from 1 to 2^32 - 1.
bool CountFromText(const Text& text, uint32_t& count);

// Reads the additions; false with `problem` saying which setting's value is unusable.
bool ReadPingAdditions(PingAdditions& additions, Text& problem);
