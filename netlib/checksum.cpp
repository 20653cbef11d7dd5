/*
 * Computes the Internet checksum, folding each carry back at once so the sum stays within 16 bits.
 */
#include "netlib/checksum.h"

uint16_t InternetChecksum(uint16_t initial, const uint8_t* data, uint16_t length) {
  uint32_t sum = initial;
  for (uint16_t i = 0; i + 1 < length; i += 2) {
    sum += uint32_t(data[i]) | uint32_t(data[i + 1]) << 8;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return uint16_t(~sum);
}
