#include "telnet/testing/scripted_host.h"

#include "netlib/address.h"

ScriptedHost::ScriptedHost(FakeStreamNet& net, NetSocket& connection) : connection_(connection) {
  const IpAddress host = TextToAddress("10.0.0.2");
  FakeStreamNet::Peers& peers = net.Serve(host, 23);
  net.Connect(host, 23, connection);
  peer_ = peers.back();
}

std::size_t ScriptedHost::Waiting() const {
  std::size_t unread =
      connection_.rxFill > connection_.rxRead ? connection_.rxFill - connection_.rxRead : 0;
  return peer_->Unreceived() + unread;
}
