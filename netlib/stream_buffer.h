#pragma once
// The stream receive buffer, line reading and the sending of texts, on any receive and
// send step: the library's own (receive.cpp, send.cpp) and a network object's
// (stream_net.cpp) take the same way through them.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "netlib/deadline.h"
#include "netlib/netsocket.h"
#include "netlib/text.h"
#include "platform/wait/wait.h"

namespace stream_buffer {

constexpr uint8_t kCR = 13, kLF = 10;
constexpr std::size_t kOneSendLimit = 253;  // longer lines send their CR LF apart

// A record whose indexes were spoilt reads as empty rather than past the buffer.
inline uint16_t Unread(const NetSocket& sock) {
  uint16_t fill = std::min(sock.rxFill, kRxBufferSize);
  return fill > sock.rxRead ? uint16_t(fill - sock.rxRead) : 0;
}

// Moves the unread bytes to the front and receives into the free room behind them.
template <class Receive>
void Fill(NetSocket& sock, Receive&& receive) {
  uint16_t unread = Unread(sock);
  if (sock.rxRead != 0 || sock.rxFill != unread) {
    if (unread > 0) std::memmove(sock.rxBuffer, sock.rxBuffer + sock.rxRead, unread);
    sock.rxRead = 0;
    sock.rxFill = unread;
  }
  uint16_t got = 0;
  receive(sock.rxBuffer + sock.rxFill, uint16_t(kRxBufferSize - sock.rxFill), got, sock);
  sock.rxFill = uint16_t(sock.rxFill + got);
}

template <class Receive>
void FillWhenDrained(NetSocket& sock, Receive&& receive) {
  if (Unread(sock) == 0) Fill(sock, receive);
}

// Appends at most `room` bytes of the current line to `line`; complete when
// its end (CR LF, CR and more, or LF) was taken from the buffer. The line ends at
// whichever of CR and LF comes first.
template <class Receive>
void ReadPiece(Text& line, std::size_t room, bool& complete, NetSocket& sock, Receive&& receive) {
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
    FillWhenDrained(sock, receive);
  } while (room > 0 && !found && Unread(sock) > 0);

  complete = false;
  if (!found) return;
  // A CR that is the last byte received waits for the next one to decide; that wait
  // sleeps like any other until the socket has something. Any other line end is
  // found: looking for what follows it must not put the program to sleep.
  bool loneCr = sock.rxBuffer[sock.rxRead] == kCR && Unread(sock) < 2;
  if (!loneCr) idle::Found();
  if (Unread(sock) < 2) Fill(sock, receive);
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

template <class Receive>
uint16_t PendingBytes(NetSocket& sock, Receive&& receive) {
  FillWhenDrained(sock, receive);
  return Unread(sock);
}

template <class Receive>
void TakePending(Text& text, NetSocket& sock, Receive&& receive) {
  uint16_t n = std::min<uint16_t>(PendingBytes(sock, receive), kMaxTextLength);
  text.assign(reinterpret_cast<const char*>(sock.rxBuffer + sock.rxRead), n);
  sock.rxRead = uint16_t(sock.rxRead + n);
  if (n > 0) idle::Found();
}

template <class Receive>
bool ReadLine(Text& line, uint8_t maxLen, uint16_t waitSeconds, bool& complete, NetSocket& sock,
              Receive&& receive) {
  const DeadlineClock clock = sock.options.clock;
  TickTime deadline = DeadlineAfterSeconds(waitSeconds, clock);
  line.clear();
  for (;;) {
    ReadPiece(line, maxLen - std::min<std::size_t>(line.size(), maxLen), complete, sock, receive);
    // With no time to wait this is one attempt, not a deadline the program waited for.
    if (waitSeconds == 0 || DeadlinePassed(deadline, clock) || sock.state != Connected)
      return false;
    if (complete) return true;
    if (line.size() >= maxLen) return true;
  }
}

template <class Send>
uint16_t SendText(const Text& text, uint8_t flags, NetSocket& sock, Send&& send) {
  const auto length = uint16_t(std::min<std::size_t>(text.size(), UINT16_MAX));
  uint16_t remaining = length;
  const auto* position = reinterpret_cast<const uint8_t*>(text.data());
  do {
    uint16_t sent = 0;
    send(position, remaining, sent, flags, sock);
    position += sent;
    remaining = uint16_t(remaining - sent);
  } while (remaining != 0 && sock.state == Connected);
  return uint16_t(length - remaining);
}

template <class Send>
void SendLine(const Text& text, uint8_t flags, NetSocket& sock, Send&& send) {
  if (text.size() < kOneSendLimit) {
    SendText(text + "\r\n", flags, sock, send);
  } else {
    SendText(text, flags, sock, send);
    SendText("\r\n", 0, sock, send);
  }
}

}  // namespace stream_buffer
