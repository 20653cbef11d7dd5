#pragma once
// ARDP (version 0) datagram headers, as client and server both read and write them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Byte 0 of a datagram at or above this value means the datagram has no header.
constexpr uint8_t kArdpNoHeaderFrom = 20;
// The largest datagram either side reads; a longer one counts as no datagram.
constexpr uint16_t kArdpMaxDatagram = 1472;
// The header forms in use, by the words they carry: connectionId, packetSeq, totalPackets and
// receivedThrough (requests, replies); the same and backoff (a server asking for an interval).
constexpr uint8_t kArdpRequestHeaderLength = 9;
constexpr uint8_t kArdpReplyHeaderLength = 9;
constexpr uint8_t kArdpBackoffHeaderLength = 11;

struct ArdpHeader {
  uint8_t headerLength = 0;  // 0: the datagram has no header
  uint16_t connectionId = 0;
  uint16_t packetSeq = 0;
  uint16_t totalPackets = 0;     // 0: not stated in this datagram
  uint16_t receivedThrough = 0;  // the sender's acknowledgement
  uint16_t backoff = 0;          // retransmission interval asked for, seconds; 0: none
  std::array<uint16_t, 4> further{};
};

// Decodes the header at the start of the first `length` bytes of `data`.
// Bytes a short datagram lacks read as 0; nothing past `length` is touched.
ArdpHeader ReadHeader(const uint8_t* data, uint16_t length);

// Writes `header` to `data` and returns the number of bytes written (0 when the
// header has length 0 or 20 or more). An even length is written one longer, odd.
// `data` must have room for 19 bytes.
uint16_t WriteHeader(ArdpHeader header, uint8_t* data);

// A header of the request form (length 9) with these words.
ArdpHeader RequestHeader(uint16_t connectionId, uint16_t packetSeq, uint16_t totalPackets,
                         uint16_t receivedThrough);

// One datagram: the header's bytes, then the text.
std::string ArdpDatagram(const ArdpHeader& header, std::string_view text = {});
