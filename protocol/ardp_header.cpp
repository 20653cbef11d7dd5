/*
 * Converts between ArdpHeader and its bytes: a length byte, then up to nine 16-bit words, high
 * byte first. Reading and writing both reach the fields through WordSlot, so their order is set in
 * one place. The length byte decides how many words are carried; fields beyond it stay 0 when read
 * and are left out when written.
 */
#include "protocol/ardp_header.h"

namespace {

constexpr int kMaxHeaderWords = 9;

// The header's words in wire order; Header is ArdpHeader or const ArdpHeader.
template <typename Header>
auto WordSlot(Header& header, int index) {
  switch (index) {
    case 0: return &header.connectionId;
    case 1: return &header.packetSeq;
    case 2: return &header.totalPackets;
    case 3: return &header.receivedThrough;
    case 4: return &header.backoff;
    default: return &header.further[index - 5];
  }
}

}  // namespace

ArdpHeader ReadHeader(const uint8_t* data, uint16_t length) {
  ArdpHeader header;
  if (length == 0) return header;
  uint8_t headerLength = data[0];
  if (headerLength == 0 || headerLength >= kArdpNoHeaderFrom) return header;
  header.headerLength = headerLength;
  auto byteAt = [&](int pos) -> uint16_t { return pos < length ? data[pos] : 0; };
  // The length byte counts itself: 9 gives (9 - 1) / 2 = 4 words, and 10 also gives 4, its last
  // byte being ignored.
  int words = (headerLength - 1) / 2;
  for (int i = 0; i < words && i < kMaxHeaderWords; ++i) {
    int pos = 1 + 2 * i;
    *WordSlot(header, i) = uint16_t(byteAt(pos) << 8 | byteAt(pos + 1));
  }
  return header;
}

uint16_t WriteHeader(ArdpHeader header, uint8_t* data) {
  if (header.headerLength == 0 || header.headerLength >= kArdpNoHeaderFrom) return 0;
  // Rounding up keeps whole words: 10 becomes 11, which is five words, so backoff is sent too. The
  // largest even length, 18, becomes 19 and stays below kArdpNoHeaderFrom.
  if (header.headerLength % 2 == 0) header.headerLength += 1;
  data[0] = header.headerLength;
  int words = (header.headerLength - 1) / 2;
  for (int i = 0; i < words; ++i) {
    uint16_t value = *WordSlot(header, i);
    data[1 + 2 * i] = uint8_t(value >> 8);
    data[2 + 2 * i] = uint8_t(value);
  }
  return header.headerLength;
}

ArdpHeader RequestHeader(uint16_t connectionId, uint16_t packetSeq, uint16_t totalPackets,
                         uint16_t receivedThrough) {
  ArdpHeader header;
  header.headerLength = kArdpRequestHeaderLength;
  header.connectionId = connectionId;
  header.packetSeq = packetSeq;
  header.totalPackets = totalPackets;
  header.receivedThrough = receivedThrough;
  return header;
}

std::string ArdpDatagram(const ArdpHeader& header, std::string_view text) {
  uint8_t bytes[kArdpNoHeaderFrom];
  // A header of length 0 writes no bytes, and the datagram is then the text alone.
  uint16_t length = WriteHeader(header, bytes);
  std::string datagram(reinterpret_cast<const char*>(bytes), length);
  datagram.append(text);
  return datagram;
}
