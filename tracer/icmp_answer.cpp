/*
 * Decides what a received ICMP or ICMPv6 message means to the trace, with type numbers chosen by
 * the destination's family. The wait for an answer first drops errors about other destinations;
 * what it keeps is then judged as an answer, and the last message supplies the closing words.
 */
#include "tracer/icmp_answer.h"

#include <cstring>

#include "netlib/datagram.h"

namespace {

constexpr uint16_t kIcmpHeaderLength = 8;
constexpr uint16_t kQuotedDestOffset = kIcmpHeaderLength + 16;  // in the quoted IPv4 header
constexpr uint16_t kQuotedDest6Offset = kIcmpHeaderLength + 24;  // in the quoted IPv6 header

}  // namespace

bool ProbeAnswered(const TracerState& state) {
  const IcmpTypes& types = IcmpTypesFor(state.destAddress);
  uint8_t type = state.answer[0];
  if (type == types.destUnreachable || type == types.timeExceeded) return true;
  // The sender is compared because a raw ICMP socket can also receive echo replies meant for other
  // programs.
  return state.pingMode && type == types.echoReply && state.answerFrom == state.destAddress;
}

bool AboutOtherDestination(const uint8_t* message, uint16_t length, const NetAddress& dest) {
  const IcmpTypes& types = IcmpTypesFor(dest);
  if (message[0] != types.destUnreachable && message[0] != types.timeExceeded) return false;
  if (IsInet6(dest)) {
    // A whole quoted destination needs 32 + 16 = 48 bytes; the version nibble tells whether an
    // IPv6 header is quoted.
    if (length < kQuotedDest6Offset + 16 || (message[kIcmpHeaderLength] >> 4) != 6) return false;
    return std::memcmp(message + kQuotedDest6Offset, dest.ipv6.data(), 16) != 0;
  }
  if (length < kQuotedDestOffset + 4 || (message[kIcmpHeaderLength] >> 4) != 4) return false;
  IpAddress quoted;
  // The quoted bytes are copied as they stand, so dest.ipv4 has to be in wire order for the
  // comparison.
  std::memcpy(&quoted, message + kQuotedDestOffset, sizeof quoted);
  return quoted != dest.ipv4;
}

std::string_view UnreachableText(const uint8_t* answer, AddressFamily family) {
  // RFC 4443 3.1.
  static constexpr std::string_view kTexts6[] = {
      " - No route to destination", " - Administratively prohibited",
      " - Beyond scope of source address", " - Address unreachable", " - Port unreachable",
      " - Source address failed policy", " - Reject route",
  };
  if (family == AddressFamily::Inet6) {
    if (answer[0] != kIcmpv6Types.destUnreachable || answer[1] >= std::size(kTexts6)) return {};
    return kTexts6[answer[1]];
  }
  static constexpr std::string_view kTexts[] = {
      " - Network unreachable", " - Host unreachable",     " - Protocol unreachable",
      " - Port unreachable",    " - Fragmentation needed", " - Route failed",
  };
  // The bound is checked before indexing: code 5 is the last entry, code 6 gives no text.
  if (answer[0] != kIcmpTypes.destUnreachable || answer[1] >= std::size(kTexts)) return {};
  return kTexts[answer[1]];
}
