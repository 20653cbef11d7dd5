// The receive buffer's line and pending reads on a loopback TCP pair: a peer sends the
// input in pieces and then closes, the reader takes lines and pending bytes in turns.
// A line holds no CR or LF and no more than asked for, and every byte the peer sent is
// handed out once, in order, apart from the line ends.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "netlib/datagram.h"
#include "netlib/session.h"
#include "netlib/stream.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string WithoutLineEnds(std::string s) {
  std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
  return s;
}

uint16_t Unread(const NetSocket& sock) { return uint16_t(sock.rxFill - sock.rxRead); }

struct Pair {
  NetSocket listener, reader, peer;
  bool Open() {
    if (!ConnectStream(TextToAddress("127.0.0.1"), 0, 0, true, listener)) return false;
    if (!ConnectStream(TextToAddress("127.0.0.1"), 0, LocalPort(listener), false, reader))
      return false;
    peer = listener;
    listener.handle = winsock::INVALID_SOCKET;
    return AcceptConnection(5, peer);
  }
  ~Pair() {
    for (NetSocket* s : {&listener, &reader, &peer})
      if (s->handle != winsock::INVALID_SOCKET) AbortSocket(*s);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = NetStartup("");
  if (!started) return 0;
  FuzzedDataProvider in(data, size);
  Pair pair;
  Check(pair.Open());
  std::string sent, handed;
  bool closed = false;
  while (!closed || Unread(pair.reader) > 0 || BytesAvailable(pair.reader) > 0) {
    if (!closed && (in.remaining_bytes() == 0 || in.ConsumeBool())) {
      std::string piece = in.ConsumeRandomLengthString(1500);
      if (piece.empty() && in.remaining_bytes() == 0) {
        CloseSocket(pair.peer);
        closed = true;
      } else if (!piece.empty()) {
        Check(SendText(CutText(piece), kNormalData, pair.peer) == CutText(piece).size());
        sent += CutText(piece);
      }
      continue;
    }
    // Reads only where something is there to read: an empty receive would leave the
    // next yield free to sleep. A CR that ends what came so far waits for its next
    // byte, so it is left until more has come or the peer has closed.
    if (Unread(pair.reader) == 0 && BytesAvailable(pair.reader) == 0 && !closed) continue;
    // With the input used up, what is left is taken as it is.
    switch (in.remaining_bytes() == 0 ? 1 : in.ConsumeIntegralInRange(0, 3)) {
      case 0: {
        Check(PendingBytes(pair.reader) <= kRxBufferSize);
        break;
      }
      case 1: {
        Text text;
        TakePending(text, pair.reader);
        Check(text.size() <= kMaxTextLength);
        handed += text;
        break;
      }
      default: {
        if (!closed && !sent.empty() && sent.back() == '\r') break;
        uint8_t maxLen = in.ConsumeIntegralInRange<uint8_t>(1, 255);
        Text line;
        bool complete = false;
        ReadLine(line, maxLen, 0, complete, pair.reader);
        Check(line.size() <= maxLen && line.find_first_of("\r\n") == Text::npos);
        handed += line;
        break;
      }
    }
    Check(pair.reader.rxRead <= pair.reader.rxFill && pair.reader.rxFill <= kRxBufferSize);
    std::string got = WithoutLineEnds(handed);
    Check(got == WithoutLineEnds(sent).substr(0, got.size()));
    if (closed && pair.reader.state == Closed && Unread(pair.reader) == 0) break;
  }
  Check(WithoutLineEnds(handed) == WithoutLineEnds(sent));
  return 0;
}
