/*
 * Walks the reply packets with one cursor, kept in the PacketList as packet index and byte offset,
 * and cuts words out of them. RewindReply has to come first. NextToken lets AtReplyEnd settle the
 * cursor on unread bytes before it reads, and RestOfLine picks up where the last token stopped in
 * the same packet.
 */
#include "archie/archie_reply_reader.h"

#include "archie/ardp_transaction.h"

namespace {

constexpr uint8_t kSpace = ' ', kQuote = '\'', kLineFeed = '\n', kNul = 0;

bool EndsWord(uint8_t byte) { return byte == kNul || byte == kLineFeed || byte == kSpace; }

}  // namespace

void RewindReply(PacketList& replies, ListingState& listing) {
  replies.readIndex = 0;
  replies.readPos = 0;
  replies.currentPacket = nullptr;
  listing = ListingState{};
  // Set after the reset, which would wipe it.
  listing.today = TodayCalendarDate();
}

bool AtReplyEnd(PacketList& replies) {
  while (replies.readIndex < replies.Count()) {
    const ArdpPacket& packet = replies.At(replies.readIndex);
    replies.currentPacket = &packet;
    uint16_t headerLength = HeaderLength(packet);
    // An offset of 0 marks a packet not yet entered, so this steps over its header.
    if (replies.readPos < headerLength) replies.readPos = headerLength;
    if (replies.readPos < packet.length) return false;
    replies.readIndex += 1;
    replies.readPos = 0;
  }
  return true;
}

Text RestOfLine(PacketList& replies) {
  // Lines never span packets: at the packet's end the line is over.
  if (replies.currentPacket == nullptr || replies.readPos >= replies.currentPacket->length)
    return Text();
  const ArdpPacket& packet = *replies.currentPacket;
  const uint8_t* data = packet.data.data();
  const uint16_t end = packet.length;
  uint16_t start = replies.readPos, stop = start;
  while (stop < end && data[stop] != kLineFeed && data[stop] != kNul) ++stop;
  // A NUL drops whatever follows it in the packet, while a line feed is stepped over.
  replies.readPos = stop == end ? end : data[stop] == kNul ? end : uint16_t(stop + 1);
  return CutText(std::string_view(reinterpret_cast<const char*>(data) + start, stop - start));
}

Text NextToken(PacketList& replies) {
  if (AtReplyEnd(replies)) return Text();
  const ArdpPacket& packet = *replies.currentPacket;
  const uint8_t* data = packet.data.data();
  const uint16_t end = packet.length;
  uint16_t pos = replies.readPos;

  while (pos < end && data[pos] == kSpace) ++pos;
  uint16_t start = pos, stop = pos, next = pos;
  if (pos == end) {
    // Only spaces were left: the packet is used up.
  } else if (data[pos] == kQuote) {
    // The quotes are left out: 'a b' gives a b, and an unclosed quote runs to the packet's end.
    start = stop = uint16_t(pos + 1);
    while (stop < end && data[stop] != kQuote) ++stop;
    next = stop < end ? uint16_t(stop + 1) : stop;
  } else if (data[pos] < kSpace) {
    // Taking the control byte itself keeps the cursor moving.
    stop = next = uint16_t(pos + 1);
  } else {
    while (stop < end && !EndsWord(data[stop])) ++stop;
    next = stop;
  }
  if (next < end && data[next] == kNul) next = end;
  replies.readPos = next;
  return CutText(std::string_view(reinterpret_cast<const char*>(data) + start, stop - start));
}
