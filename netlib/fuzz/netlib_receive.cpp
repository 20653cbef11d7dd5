// The receive buffer's line and pending reads on a loopback TCP pair: a peer sends the
// input in pieces and then closes, the reader takes lines and pending bytes in turns.
// A line holds no CR or LF and no more than asked for, and every byte the peer sent is
// handed out once, in order, apart from the line ends.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "netlib/datagram.h"
#include "netlib/fuzz/loopback_pair.h"
#include "netlib/stream.h"
#include "tests/fuzz/check.h"

namespace {

std::string WithoutLineEnds(std::string s) {
  std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
  return s;
}

uint16_t Unread(const NetSocket& sock) { return uint16_t(sock.rxFill - sock.rxRead); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  NetSocket reader;
  LoopbackPair pair(reader);
  FuzzCheck(pair.Open());
  std::string sent, handed;
  bool closed = false;
  while (!closed || Unread(reader) > 0 || BytesAvailable(reader) > 0) {
    if (!closed && (in.remaining_bytes() == 0 || in.ConsumeBool())) {
      std::string piece = in.ConsumeRandomLengthString(1500);
      if (piece.empty() && in.remaining_bytes() == 0) {
        pair.Close();
        closed = true;
      } else if (!piece.empty()) {
        FuzzCheck(pair.Send(piece));
        sent += piece;
      }
      continue;
    }
    // Reads only where something is there to read: an empty receive would leave the
    // next yield free to sleep. A CR that ends what came so far waits for its next
    // byte, so it is left until more has come or the peer has closed.
    if (Unread(reader) == 0 && BytesAvailable(reader) == 0 && !closed) continue;
    // With the input used up, what is left is taken as it is.
    switch (in.remaining_bytes() == 0 ? 1 : in.ConsumeIntegralInRange(0, 3)) {
      case 0: {
        FuzzCheck(PendingBytes(reader) <= kRxBufferSize);
        break;
      }
      case 1: {
        Text text;
        TakePending(text, reader);
        FuzzCheck(text.size() <= kMaxTextLength);
        handed += text;
        break;
      }
      default: {
        if (!closed && !sent.empty() && sent.back() == '\r') break;
        uint8_t maxLen = in.ConsumeIntegralInRange<uint8_t>(1, 255);
        Text line;
        bool complete = false;
        ReadLine(line, maxLen, 0, complete, reader);
        FuzzCheck(line.size() <= maxLen && line.find_first_of("\r\n") == Text::npos);
        handed += line;
        break;
      }
    }
    FuzzCheck(reader.rxRead <= reader.rxFill && reader.rxFill <= kRxBufferSize);
    std::string got = WithoutLineEnds(handed);
    FuzzCheck(got == WithoutLineEnds(sent).substr(0, got.size()));
    if (closed && reader.state == Closed && Unread(reader) == 0) break;
  }
  FuzzCheck(WithoutLineEnds(handed) == WithoutLineEnds(sent));
  return 0;
}
