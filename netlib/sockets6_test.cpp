// IPv6 sockets of every kind on ::1; and the list of addresses a stream tries in turn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "netlib/datagram.h"
#include "netlib/netconfig.h"
#include "netlib/stream.h"
#include "netlib/testing/test_peer.h"

namespace {

const NetOptions kPlain{};

NetAddress Loopback6() {
  Ipv6Bytes b{};
  b[15] = 1;
  return Ipv6Host(b);
}

uint16_t Port(uint16_t netOrder) { return uint16_t(netOrder << 8 | netOrder >> 8); }

class Sockets6 : public ::testing::Test {
 protected:
  void SetUp() override {
    NetSocket probe;
    if (!OpenDatagram(Loopback6(), 0, 9, probe, kPlain))
      GTEST_SKIP() << "no IPv6 loopback here (IPv6 switched off)";
    CloseSocket(probe);
  }
  void TearDown() override {
    for (NetSocket* s : {&a, &b, &c})
      if (s->handle != winsock::INVALID_SOCKET) CloseSocket(*s);
  }
  NetSocket a, b, c;
};

TEST_F(Sockets6, DatagramsBothWaysWithTheSender) {
  ASSERT_TRUE(OpenDatagram(Loopback6(), 0, 9, a, kPlain));
  EXPECT_EQ(a.localHost.family, AddressFamily::Inet6);
  EXPECT_EQ(a.remoteHost, Loopback6());
  EXPECT_EQ(a.remoteAddress, 0u);  // the IPv4 field holds no IPv6 address
  ASSERT_TRUE(OpenDatagram(Loopback6(), 0, Port(a.localPort), b, kPlain));
  uint16_t aPort = Port(a.localPort);
  CloseSocket(a);  // again on its port, connected to b (a connected socket hears its peer only)
  ASSERT_TRUE(OpenDatagram(Loopback6(), aPort, Port(b.localPort), a, kPlain));
  const uint8_t hello[] = "hello";
  EXPECT_TRUE(SendDatagram(hello, 5, 3, b));  // with a hop limit
  uint8_t buffer[64] = {};
  uint16_t got = 0;
  ASSERT_TRUE(ReceiveDatagram(buffer, sizeof buffer, 2, got, a));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "hello");
  EXPECT_EQ(a.remoteHost, Loopback6());
  EXPECT_EQ(a.remotePort, b.localPort);
  EXPECT_EQ(NetAddressToText(a.remoteHost), "::1");
}

TEST_F(Sockets6, StreamConnectsAndIsAccepted) {
  ResetNetConfig();
  ASSERT_TRUE(ConnectStream(Loopback6(), 0, 0, true, a, kPlain));
  ASSERT_TRUE(ConnectStream(Loopback6(), 0, LocalPort(a), false, b, kPlain));
  EXPECT_EQ(b.state, Connected);
  EXPECT_EQ(b.localHost, Loopback6());
  EXPECT_EQ(NetConfig.localHost, Loopback6());
  EXPECT_EQ(NetConfig.localAddress, 0u);  // IPv4's stays as it was
  ASSERT_TRUE(AcceptConnection(2, a));
  EXPECT_EQ(a.remoteHost, Loopback6());
  EXPECT_EQ(a.remotePort, b.localPort);
  SendLine("over six", kNormalData, b);
  Text line;
  bool complete = false;
  EXPECT_TRUE(ReadLine(line, 255, 2, complete, a));
  EXPECT_EQ(line, "over six");
}

TEST_F(Sockets6, NothingListeningIsRefused) {
  EXPECT_FALSE(ConnectStream(Loopback6(), 0, testpeer::UnusedPort(), false, a, kPlain));
  EXPECT_EQ(a.state, Closed);
  EXPECT_TRUE(a.lastError == 0 || a.lastError == winsock::WSAECONNREFUSED) << a.lastError;
}

// The addresses of a name are tried in turn: a refusal on the first leads to the next.
TEST_F(Sockets6, EachAddressInTurn) {
  testpeer::ScriptedPeer peer({{0, "hi\r\n"}});  // 127.0.0.1 only
  const std::vector<NetAddress> list = {Loopback6(), Ipv4Host(TextToAddress("127.0.0.1"))};
  ASSERT_TRUE(ConnectStreamToAny(list, 0, peer.Port(), a, kPlain));
  EXPECT_EQ(a.remoteHost.family, AddressFamily::Inet);
  Text line;
  bool complete = false;
  EXPECT_TRUE(ReadLine(line, 255, 2, complete, a));
  EXPECT_EQ(line, "hi");
  // None answers: the last one's refusal.
  EXPECT_FALSE(ConnectStreamToAny({Loopback6(), Loopback6()}, 0, testpeer::UnusedPort(), b,
                                  kPlain));
  EXPECT_EQ(b.state, Closed);
}

// Raw ICMPv6 needs root or cap_net_raw.
TEST_F(Sockets6, Icmpv6EchoAndOnlyWhatTheProgramsRead) {
  if (!OpenIcmp(Loopback6(), a, kPlain)) GTEST_SKIP() << "no raw sockets here (not root)";
  EXPECT_TRUE(SendEchoProbe(Loopback6(), 64, 2, kPlain));
  // An unconnected one hears the reply from its ICMPv6 header on, and no echo request.
  Ipv6Bytes none{};
  EXPECT_EQ(OpenIcmp(Ipv6Host(none), b, kPlain), false);  // open, unconnected
  ASSERT_NE(b.handle, winsock::INVALID_SOCKET);
  const uint16_t id = uint16_t(getpid() ^ 0x6A6A);
  uint8_t request[12] = {128, 0, 0, 0, uint8_t(id), uint8_t(id >> 8), 0, 1, 's', 'i', 'x', '!'};
  ASSERT_TRUE(SendDatagram(request, sizeof request, 0, a));
  bool sawReply = false;
  uint8_t buffer[600];
  uint16_t got;
  while (ReceiveDatagram(buffer, sizeof buffer, 1, got, b)) {
    ASSERT_GE(got, 8);
    EXPECT_NE(buffer[0], 128) << "an echo request came through";
    if (buffer[0] == 129 && got == sizeof request && std::memcmp(buffer + 4, request + 4, 8) == 0) {
      sawReply = true;
      EXPECT_EQ(b.remoteHost, Loopback6());
      break;
    }
  }
  EXPECT_TRUE(sawReply);
}

}  // namespace
