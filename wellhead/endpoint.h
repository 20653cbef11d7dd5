#pragma once
// A UDP peer of the server.
#include <cstdint>

struct Endpoint {
  uint32_t address = 0;  // IPv4, host order
  uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
};
