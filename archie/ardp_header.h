#pragma once
// ARDP (version 0) datagram headers: decoding received ones and writing our own.
#include <array>
#include <cstdint>

// Byte 0 of a datagram at or above this value means the datagram has no header.
constexpr uint8_t kArdpNoHeaderFrom = 20;
// Our own headers: length byte plus connectionId, packetSeq, totalPackets, receivedThrough.
constexpr uint8_t kArdpRequestHeaderLength = 9;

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
