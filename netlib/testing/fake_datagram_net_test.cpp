// The scripted network's UDP side, which seekwell's tests stand on: a reply arrives on
// the datagram socket only, at its time, says where it came from, and is lost with the
// socket.
#include "netlib/testing/fake_datagram_net.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const IpAddress kServer = TextToAddress("192.0.2.9");

TEST(FakeDatagramNet, UdpRepliesArriveOnTheDatagramSocketAtTheirTime) {
  FakeDatagramNet net;
  net.AnswerSend(1, 2, {{7, 8, 9}, kServer, 1525, true});
  NetSocket icmp, udp;
  ASSERT_TRUE(net.OpenIcmp(kServer, 1, icmp));
  ASSERT_TRUE(net.OpenDatagram(kServer, 0, 1525, udp));
  const uint8_t request[] = {1, 2};
  ASSERT_TRUE(net.SendDatagram(request, sizeof request, 0, udp));
  ASSERT_EQ(net.sent.size(), 1u);
  EXPECT_EQ(net.sent[0].via, SentVia::Udp);
  EXPECT_EQ(net.sent[0].to, kServer);
  EXPECT_EQ(net.sent[0].port, 1525);
  EXPECT_EQ(net.sent[0].payload, std::vector<uint8_t>(request, request + 2));

  uint8_t buffer[16];
  uint16_t got = 0;
  TickTime deadline = net.DeadlineAfterMs(5);
  int waits = 0;
  while (net.BytesAvailable(udp) == 0) {
    ASSERT_FALSE(net.ReceiveDatagram(buffer, sizeof buffer, 0, got, udp));
    ASSERT_FALSE(net.DeadlinePassed(deadline));  // the clock moves on a count
    ++waits;
  }
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(net.BytesAvailable(icmp), 0);  // not on the raw socket
  EXPECT_EQ(net.BytesAvailable(udp), 3);   // no IP header counted
  udp.remoteAddress = 0;
  ASSERT_TRUE(net.ReceiveDatagram(buffer, sizeof buffer, 0, got, udp));
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + got), (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_EQ(udp.remoteAddress, kServer);
  EXPECT_EQ(udp.remotePort, uint16_t(1525 >> 8 | (1525 & 0xFF) << 8));  // network order
  EXPECT_FALSE(net.ReceiveDatagram(buffer, sizeof buffer, 0, got, udp));

  // A peer that answers every datagram; what is on its way when the socket closes is lost.
  net.onSend = [](FakeDatagramNet& n, const SentDatagram& d) {
    n.Queue({d.payload, d.to, d.port, true});
  };
  ASSERT_TRUE(net.SendDatagram(request, sizeof request, 0, udp));
  EXPECT_EQ(net.BytesAvailable(udp), 2);
  net.CloseSocket(udp);
  net.CloseSocket(icmp);
  EXPECT_EQ(net.Pending(), 0u);
  EXPECT_EQ(net.openSockets, 0);
  EXPECT_FALSE(net.SendDatagram(request, sizeof request, 0, udp));
}

}  // namespace
