#pragma once
#include <cstdint>

// One's-complement sum of `initial` and length/2 little-endian words, complemented.
uint16_t InternetChecksum(uint16_t initial, const uint8_t* data, uint16_t length);
