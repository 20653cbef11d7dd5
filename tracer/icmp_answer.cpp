#include "tracer/icmp_answer.h"

bool ProbeAnswered(const TracerState& state) {
  uint8_t type = state.answer[0];
  if (type == kIcmpDestUnreachable || type == kIcmpTimeExceeded) return true;
  return state.pingMode && type == kIcmpEchoReply && state.answerFrom == state.destAddress;
}

std::string_view UnreachableText(const uint8_t* answer) {
  static constexpr std::string_view kTexts[] = {
      " - Network unreachable", " - Host unreachable",     " - Protocol unreachable",
      " - Port unreachable",    " - Fragmentation needed", " - Route failed",
  };
  if (answer[0] != kIcmpDestUnreachable || answer[1] >= std::size(kTexts)) return {};
  return kTexts[answer[1]];
}
