#pragma once
// The host of a test's session: a peer of the scripted stream network, connected to the
// session's record; its bytes are scripted, what the client sends is kept.
#include <memory>
#include <string>
#include <vector>

#include "netlib/testing/fake_stream_net.h"

class ScriptedHost {
 public:
  // Serves a host on the network and connects `connection` to it.
  ScriptedHost(FakeStreamNet& net, NetSocket& connection);

  // Bytes arrive: like a socket turning readable, they end the idle sleep.
  void HostSends(const std::string& bytes) { peer_->Sends(bytes); }
  // The host closes after the bytes it sent so far; the client sees it once it has read them.
  void HostCloses() { peer_->Closes(); }
  // Each send the client made, in order, and all of them together.
  const std::vector<std::string>& sends() const { return peer_->ClientSends(); }
  std::string sent() const { return peer_->Received(); }
  // What the host sent that the client has not taken yet.
  std::size_t Waiting() const;
  FakeStreamPeer& peer() { return *peer_; }

 private:
  NetSocket& connection_;
  std::shared_ptr<FakeStreamPeer> peer_;
};
