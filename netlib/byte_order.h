#pragma once
// Ports between host and network order (the system's htons lives in headers
// that clash with winsock.h's names).
#include <bit>
#include <cstdint>

constexpr uint16_t SwapPortOrder(uint16_t port) {
  if constexpr (std::endian::native == std::endian::little) return uint16_t(port << 8 | port >> 8);
  return port;
}
