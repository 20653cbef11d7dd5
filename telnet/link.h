#pragma once
// The Telnet connection as the session uses it. The program's link is the
// stream socket; tests put a scripted peer in its place.
#include <cstdint>

#include "netlib/text.h"

class TelnetLink {
 public:
  virtual ~TelnetLink() = default;
  virtual bool IsOpen() = 0;          // still connected
  virtual uint16_t Waiting() = 0;     // received bytes ready to take (pulls new ones in)
  virtual void Take(Text& text) = 0;  // up to 255 waiting bytes; never waits
  virtual bool IsFinished() = 0;      // closed by the peer and nothing left to read
  virtual void Send(const Text& text) = 0;  // all of it, unless the connection drops
};
