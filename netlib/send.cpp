// Sending texts and lines on a stream connection.
#include "netlib/stream.h"

#include <algorithm>

namespace {
constexpr std::size_t kOneSendLimit = 253;  // longer lines send their CR LF apart
}

uint16_t SendText(const Text& text, uint8_t flags, NetSocket& sock) {
  const auto length = uint16_t(std::min<std::size_t>(text.size(), UINT16_MAX));
  uint16_t remaining = length;
  const auto* position = reinterpret_cast<const uint8_t*>(text.data());
  // Runs once even for an empty text, which then only yields. A send that would block counts 0 and
  // leaves the state Connected, so the loop tries again.
  do {
    uint16_t sent = 0;
    SendBytesFlags(position, remaining, sent, flags, sock);
    position += sent;
    remaining = uint16_t(remaining - sent);
  } while (remaining != 0 && sock.state == Connected);
  return uint16_t(length - remaining);
}

void SendLine(const Text& text, uint8_t flags, NetSocket& sock) {
  if (text.size() < kOneSendLimit) {
    SendText(text + "\r\n", flags, sock);
  } else {
    // The flags stay with the text: an urgent mark then falls on its last byte, not on the LF.
    SendText(text, flags, sock);
    SendText("\r\n", kNormalData, sock);
  }
}
