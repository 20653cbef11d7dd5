/*
 * Formats the pieces of a hop line, which the trace writes one after another, and its closing
 * words.
 */
#include "tracer/hop_line.h"

#include "tracer/icmp_answer.h"

namespace {

constexpr std::size_t kNameWidth = 30;

Text PadTo(Text text, std::size_t width) {
  // A longer text stays whole, so a 40-character name pushes the times to the right instead of
  // being cut.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

Text HopNumberText(int16_t hop) {
  Text number = IntToText(hop);
  if (number.size() < 2) number.insert(0, 2 - number.size(), ' ');
  return number + ". ";
}

Text GatewayText(IpAddress from, const Text& name) {
  Text text = AddressToPaddedText(from);
  if (!name.empty()) text += PadTo(name, kNameWidth);
  return text;
}

Text TimeGroupText(int32_t ms) { return "(" + IntToText(ms) + " ms) "; }

Text FinishedText(const uint8_t* answer) {
  return "Waystep finished" + Text(UnreachableText(answer));
}
