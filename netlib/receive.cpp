// The stream receive buffer and line reading on top of it.
#include <poll.h>

#include "netlib/session.h"
#include "netlib/stream.h"
#include "netlib/stream_buffer.h"
#include "netlib/transfer.h"
#include "platform/sockets/stream_layer.h"
#include "platform/wait/wait.h"

namespace {

auto LibraryReceive = [](uint8_t* buffer, uint16_t length, uint16_t& got, NetSocket& sock) {
  ReceiveBytes(buffer, length, got, sock);
};

}  // namespace

void ReceiveBytes(uint8_t* buffer, uint16_t length, uint16_t& got, NetSocket& sock) {
  // The yield is part of the receive: a sleep in it ends once data is there. Bytes a
  // layer (TLS) has decoded already are there, with nothing in the kernel to wake it:
  // the receive that follows takes them, so the yield must not sleep.
  if (length != 0) {
    if (winsock::LayerHoldsReceived(sock.handle)) {
      idle::Found();
    } else {
      idle::WantAhead(sock.handle, POLLIN);
    }
  }
  NetYield();
  got = 0;
  if (length == 0) return;
  got = CountTransferred(winsock::recv(sock.handle, buffer, length, 0), length, sock);
}

uint16_t PendingBytes(NetSocket& sock) { return stream_buffer::PendingBytes(sock, LibraryReceive); }

void TakePending(Text& text, NetSocket& sock) {
  stream_buffer::TakePending(text, sock, LibraryReceive);
}

bool ReadLine(Text& line, uint8_t maxLen, uint16_t waitSeconds, bool& complete, NetSocket& sock) {
  return stream_buffer::ReadLine(line, maxLen, waitSeconds, complete, sock, LibraryReceive);
}
