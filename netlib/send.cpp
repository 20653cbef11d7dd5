// Sending texts and lines on a stream connection.
#include "netlib/stream.h"
#include "netlib/stream_buffer.h"

namespace {

// Passed to stream_buffer as its way to send, so that its bytes go out through SendBytesFlags,
// with the yield before each send and the state closed on an error.
auto LibrarySend = [](const uint8_t* buffer, uint16_t length, uint16_t& sent, uint8_t flags,
                      NetSocket& sock) { SendBytesFlags(buffer, length, sent, flags, sock); };

}  // namespace

uint16_t SendText(const Text& text, uint8_t flags, NetSocket& sock) {
  return stream_buffer::SendText(text, flags, sock, LibrarySend);
}

void SendLine(const Text& text, uint8_t flags, NetSocket& sock) {
  stream_buffer::SendLine(text, flags, sock, LibrarySend);
}
