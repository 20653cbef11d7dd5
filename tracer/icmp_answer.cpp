/*
 * Sorts ICMP messages by their type byte, and errors also by the destination address they quote.
 */
#include "tracer/icmp_answer.h"

#include <cstring>

namespace {

constexpr uint16_t kIcmpHeaderLength = 8;
constexpr uint16_t kQuotedDestOffset = kIcmpHeaderLength + 16;  // in the quoted IPv4 header

}  // namespace

bool ProbeAnswered(const TracerState& state) {
  // Type 255, set before each probe, matches nothing here and so means no answer.
  uint8_t type = state.answer[0];
  if (type == kIcmpDestUnreachable || type == kIcmpTimeExceeded) return true;
  return state.pingMode && type == kIcmpEchoReply && state.answerFrom == state.destAddress;
}

bool AboutOtherDestination(const uint8_t* message, uint16_t length, IpAddress dest) {
  if (message[0] != kIcmpDestUnreachable && message[0] != kIcmpTimeExceeded) return false;
  // Needs 24 + 4 = 28 bytes, so the copy stays within the message; a bare 8-byte error returns
  // false and counts as the trace's.
  if (length < kQuotedDestOffset + 4 || (message[kIcmpHeaderLength] >> 4) != 4) return false;
  IpAddress quoted;
  std::memcpy(&quoted, message + kQuotedDestOffset, sizeof quoted);
  return quoted != dest;
}

std::string_view UnreachableText(const uint8_t* answer) {
  static constexpr std::string_view kTexts[] = {
      " - Network unreachable", " - Host unreachable",     " - Protocol unreachable",
      " - Port unreachable",    " - Fragmentation needed", " - Route failed",
  };
  if (answer[0] != kIcmpDestUnreachable || answer[1] >= std::size(kTexts)) return {};
  return kTexts[answer[1]];
}
