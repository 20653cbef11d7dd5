// The stream receive buffer and line reading on top of it.
#include <poll.h>

#include <algorithm>
#include <cstring>

#include "netlib/deadline.h"
#include "netlib/session.h"
#include "netlib/stream.h"
#include "netlib/transfer.h"
#include "platform/wait/wait.h"

namespace {

constexpr uint8_t kCR = 13, kLF = 10;

// A record whose indexes were spoilt reads as empty rather than past the buffer.
uint16_t Unread(const NetSocket& sock) {
  uint16_t fill = std::min(sock.rxFill, kRxBufferSize);
  return fill > sock.rxRead ? uint16_t(fill - sock.rxRead) : 0;
}

// Moves the unread bytes to the front and receives into the free room behind them.
void Fill(NetSocket& sock) {
  uint16_t unread = Unread(sock);
  if (sock.rxRead != 0 || sock.rxFill != unread) {
    if (unread > 0) std::memmove(sock.rxBuffer, sock.rxBuffer + sock.rxRead, unread);
    sock.rxRead = 0;
    sock.rxFill = unread;
  }
  uint16_t got = 0;
  ReceiveBytes(sock.rxBuffer + sock.rxFill, uint16_t(kRxBufferSize - sock.rxFill), got, sock);
  sock.rxFill = uint16_t(sock.rxFill + got);
}

void FillWhenDrained(NetSocket& sock) {
  if (Unread(sock) == 0) Fill(sock);
}

// Appends at most `room` bytes of the current line to `line`; complete when
// its end (CR LF, CR and more, or LF) was taken from the buffer. The line ends at
// whichever of CR and LF comes first.
void ReadPiece(Text& line, std::size_t room, bool& complete, NetSocket& sock) {
  bool found = false;
  do {
    const uint8_t* start = sock.rxBuffer + sock.rxRead;
    std::size_t window = std::min<std::size_t>(room, Unread(sock));
    auto end = static_cast<const uint8_t*>(std::memchr(start, kCR, window));
    auto lf = static_cast<const uint8_t*>(
        std::memchr(start, kLF, end ? std::size_t(end - start) : window));
    if (lf) end = lf;
    std::size_t n = end ? std::size_t(end - start) : window;
    found = n < Unread(sock) && (start[n] == kCR || start[n] == kLF);
    line.append(reinterpret_cast<const char*>(start), n);
    sock.rxRead = uint16_t(sock.rxRead + n);
    if (n > 0) idle::Found();  // bytes taken from the buffer are bytes moved
    room -= n;
    FillWhenDrained(sock);
  } while (room > 0 && !found && Unread(sock) > 0);

  complete = false;
  if (!found) return;
  // A CR that is the last byte received waits for the next one to decide; that wait
  // sleeps like any other until the socket has something. Any other line end is
  // found: looking for what follows it must not put the program to sleep.
  bool loneCr = sock.rxBuffer[sock.rxRead] == kCR && Unread(sock) < 2;
  if (!loneCr) idle::Found();
  if (Unread(sock) < 2) Fill(sock);
  if (Unread(sock) == 0) return;
  uint8_t next = sock.rxBuffer[sock.rxRead];
  if (next == kCR && Unread(sock) >= 2) {
    ++sock.rxRead;
    if (sock.rxBuffer[sock.rxRead] == kLF) ++sock.rxRead;
    complete = true;
  } else if (next == kLF || (next == kCR && sock.state != Connected)) {
    // A CR that the close leaves last has no next byte to wait for: it ends its line
    // (left in the buffer, a reader that reads until nothing is pending would never end).
    ++sock.rxRead;
    complete = true;
  }
}

}  // namespace

void ReceiveBytes(uint8_t* buffer, uint16_t length, uint16_t& got, NetSocket& sock) {
  // The yield is part of the receive: a sleep in it ends once data is there.
  if (length != 0) idle::WantAhead(sock.handle, POLLIN);
  NetYield();
  got = 0;
  if (length == 0) return;
  got = CountTransferred(winsock::recv(sock.handle, buffer, length, 0), length, sock);
}

uint16_t PendingBytes(NetSocket& sock) {
  FillWhenDrained(sock);
  return Unread(sock);
}

void TakePending(Text& text, NetSocket& sock) {
  uint16_t n = std::min<uint16_t>(PendingBytes(sock), kMaxTextLength);
  text.assign(reinterpret_cast<const char*>(sock.rxBuffer + sock.rxRead), n);
  sock.rxRead = uint16_t(sock.rxRead + n);
  if (n > 0) idle::Found();
}

bool ReadLine(Text& line, uint8_t maxLen, uint16_t waitSeconds, bool& complete, NetSocket& sock) {
  const DeadlineClock clock = sock.options.clock;
  TickTime deadline = DeadlineAfterSeconds(waitSeconds, clock);
  line.clear();
  for (;;) {
    ReadPiece(line, maxLen - std::min<std::size_t>(line.size(), maxLen), complete, sock);
    // With no time to wait this is one attempt, not a deadline the program waited for.
    if (waitSeconds == 0 || DeadlinePassed(deadline, clock) || sock.state != Connected)
      return false;
    if (complete) return true;
    if (line.size() >= maxLen) return true;
  }
}
