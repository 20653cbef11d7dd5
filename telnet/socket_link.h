/*
 * Adapts a socket owned elsewhere, and neither opens nor closes it.
 */
#pragma once
// The session's link over the stream connection.
#include "netlib/netsocket.h"
#include "telnet/link.h"

class SocketLink : public TelnetLink {
 public:
  explicit SocketLink(NetSocket& sock) : sock_(sock) {}
  bool IsOpen() override;
  uint16_t Waiting() override;
  void Take(Text& text) override;
  bool IsFinished() override;
  void Send(const Text& text) override;

 private:
  // Held by reference, so the socket must outlive the link.
  NetSocket& sock_;
};
