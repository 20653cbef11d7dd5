/*
 * Turns one received ICMP message into console text. An echo reply is matched against the ping's
 * statistics and rewrites the current line; any other message gets a line of its raw header
 * fields.
 */
#include "ping/icmp_message.h"

#include <cstdio>

#include "netlib/datagram.h"
#include "netlib/text.h"

namespace {

struct MessageBytes {
  const uint8_t* data;
  uint16_t length;

  // A byte past the end reads as 0, so a short message needs no checks elsewhere: BigEndian(6) on
  // seven bytes ending in 0x12 gives 0x1200.
  uint8_t At(uint16_t i) const { return i < length ? data[i] : 0; }
  uint16_t BigEndian(uint16_t i) const { return uint16_t(At(i) << 8 | At(i + 1)); }
  uint16_t LittleEndian(uint16_t i) const { return uint16_t(At(i + 1) << 8 | At(i)); }
};

// A number wider than the column keeps all its digits and pushes the rest of the line right.
Text RightAligned(uint32_t n, std::size_t width) {
  Text digits = IntToText(int32_t(n));
  return digits.size() < width ? Text(width - digits.size(), ' ') + digits : digits;
}

// Milliseconds with three decimals, right-aligned in 10 columns.
Text PreciseTime(double ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%10.3f", ms);
  return buf;
}

void ShowEchoReply(console::Console& crt, PingState& ping, const MessageBytes& m,
                   const NetAddress& hostAddress, uint16_t nowTicks, int64_t nowNs) {
  uint16_t s = m.BigEndian(6);
  uint16_t identifier = m.LittleEndian(4);
  // Moves on from the last answer's line, which the carriage return would otherwise let this one
  // overwrite.
  if (s != ping.expectedSequence) crt.WriteLine();  // an answer went missing
  // The identifier is taken as the tick count at sending; 16-bit subtraction survives a wrap, so
  // 65530 sent and 4 now give 10.
  uint16_t rtt = uint16_t(nowTicks - identifier);
  double preciseMs = 0;
  bool ours = MatchAnswer(ping.statistics, s, identifier, nowNs, preciseMs) != AnswerMatch::Unknown;
  // An answer to no request of ours keeps the time its identifier gives.
  Text time = !ping.additions.precise ? RightAligned(rtt, 10)
              : ours                  ? PreciseTime(preciseMs)
                                      : PreciseTime(rtt);
  crt.Write(NetAddressToPaddedText(hostAddress) + "id=" + RightAligned(s, 5) + " rtt = " + time +
            "ms period = " + RightAligned(ping.periodMs, 5) + "\r");
  crt.Flush();
  // Counts on from the answer just shown, so a gap costs one line break and not one for each later
  // answer; 65535 is followed by 0.
  ping.expectedSequence = uint16_t(s + 1);
}

void ShowOtherMessage(console::Console& crt, const MessageBytes& m, const NetAddress& hostAddress,
                      const NetAddress& localAddress) {
  // The checksum is read low byte first, as BuildEchoRequest stores it: bytes 0x12 0x34 show as
  // 3412.
  crt.WriteLine("ICMP " + NetAddressToPaddedText(hostAddress) +
                NetAddressToPaddedText(localAddress) +
                " " + IntToText(m.At(0)) + " " + IntToText(m.At(1)) + " " +
                HexWord(m.LittleEndian(2)) + " " + IntToText(m.BigEndian(4)) + " " +
                IntToText(m.BigEndian(6)) + " ");
}

}  // namespace

void ShowIcmpMessage(console::Console& crt, PingState& ping, const uint8_t* message,
                     uint16_t length, const NetAddress& hostAddress,
                     const NetAddress& localAddress, uint16_t nowTicks, int64_t nowNs) {
  MessageBytes m{message, length};
  // The reply type differs between ICMP and ICMPv6, so the host's address decides which one
  // counts.
  if (m.At(0) == IcmpTypesFor(hostAddress).echoReply)
    ShowEchoReply(crt, ping, m, hostAddress, nowTicks, nowNs);
  else
    ShowOtherMessage(crt, m, hostAddress, localAddress);
}
