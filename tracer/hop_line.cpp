/*
 * Builds the text pieces of a hop line and the closing words. Fields are padded to fixed widths
 * and the time groups bring their own trailing blank, so a caller can write the pieces one after
 * another without separators.
 */
#include "tracer/hop_line.h"

#include <cstdio>

#include "tracer/icmp_answer.h"

namespace {

constexpr std::size_t kNameWidth = 30;

// Pads but never cuts: a 40-letter name stays whole and pushes the times to the right.
Text PadTo(Text text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

Text HopNumberText(int16_t hop) {
  Text number = IntToText(hop);
  if (number.size() < 2) number.insert(0, 2 - number.size(), ' ');
  return number + ". ";
}

Text GatewayText(const NetAddress& from, const Text& name) {
  Text text = NetAddressToPaddedText(from);
  if (!name.empty()) text += PadTo(name, kNameWidth);
  return text;
}

Text TimeGroupText(int32_t ms) { return "(" + IntToText(ms) + " ms) "; }

Text PreciseTimeGroupText(int64_t ns) {
  // Whole microseconds, rounded: printed exactly rather than through a double.
  int64_t us = (ns + 500) / 1000;
  char buf[48];
  std::snprintf(buf, sizeof buf, "(%lld.%03lld ms) ", (long long)(us / 1000), (long long)(us % 1000));
  return buf;
}

Text FinishedText(const uint8_t* answer, AddressFamily family) {
  return "Waystep finished" + Text(UnreachableText(answer, family));
}
