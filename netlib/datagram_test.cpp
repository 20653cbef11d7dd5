#include "netlib/datagram.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>

#include <cstring>
#include <string>

#include "netlib/checksum.h"
#include "netlib/session.h"
#include "netlib/testing/test_peer.h"

namespace {

const IpAddress kLoopback = TextToAddress("127.0.0.1");
const NetOptions kPlain{};
const NetOptions kNoName{.readsBoundName = false};         // knockle, seekwell
const NetOptions kToZero{.connectsToAddressZero = true};  // ferrix, waystep

uint16_t Port(uint16_t netOrder) { return uint16_t(netOrder << 8 | netOrder >> 8); }

class Sockets : public ::testing::Test {
 protected:
  void TearDown() override {
    for (NetSocket* s : {&a, &b})
      if (s->handle != winsock::INVALID_SOCKET) CloseSocket(*s);
  }
  // a and b on 127.0.0.1, each connected to the other.
  void Pair() {
    ASSERT_TRUE(OpenDatagram(kLoopback, 0, 9, a, kPlain));
    ASSERT_TRUE(OpenDatagram(kLoopback, 0, Port(a.localPort), b, kPlain));
    uint16_t aPort = Port(a.localPort);
    CloseSocket(a);
    ASSERT_TRUE(OpenDatagram(kLoopback, aPort, Port(b.localPort), a, kPlain));
  }
  NetSocket a, b;
};

struct OpenCase {
  NetOptions options;
  uint16_t type;
  bool toLoopback;  // else remote address 0
  bool result;
  SocketState state;
};

TEST_F(Sockets, OpenRulesPerOptions) {
  const NetOptions kNoNameToZero{.readsBoundName = false, .connectsToAddressZero = true};
  const OpenCase cases[] = {
      {kNoName, kSockDatagram, false, false, Closed},
      {kNoNameToZero, kSockDatagram, false, true, Connecting},
      {kPlain, kSockDatagram, false, false, Closed},
      {kToZero, kSockDatagram, false, true, Connecting},
      {kToZero, kSockDatagram, true, true, Connecting},
      {kNoName, kSockDatagram, true, true, Connecting},
      {kPlain, kSockDatagram, true, true, Connecting},
      {kNoNameToZero, kSockDatagram, true, true, Connecting},
      {kToZero, kSockStream, false, false, Closed},  // a stream needs somewhere to go
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const OpenCase& c = cases[i];
    SCOPED_TRACE(i);
    NetSocket s;
    s.lastError = 1;
    EXPECT_EQ(OpenSocket(c.toLoopback ? kLoopback : 0, 0, 9, c.type, false, s, c.options),
              c.result);
    EXPECT_EQ(s.state, c.state);
    EXPECT_EQ(s.remotePort, Port(9));
    // The stack's port recorded, or the one asked for.
    if (c.options.readsBoundName) {
      EXPECT_NE(s.localPort, 0);
    } else {
      EXPECT_EQ(s.localPort, 0);
      EXPECT_EQ(s.localAddress, 0u);
    }
    if (c.type == kSockStream)
      EXPECT_EQ(s.lastError, winsock::WSAEADDRNOTAVAIL);
    else
      EXPECT_EQ(s.lastError, 0);
    EXPECT_NE(s.handle, winsock::INVALID_SOCKET);  // open even where the connect was refused
    CloseSocket(s);
  }
}

TEST_F(Sockets, BindFailureReleasesTheSocket) {
  ASSERT_TRUE(OpenDatagram(kLoopback, 0, 9, a, kPlain));
  uint16_t taken = Port(a.localPort);
  EXPECT_FALSE(OpenDatagram(kLoopback, taken, 9, b, kPlain));
  EXPECT_EQ(b.lastError, winsock::WSAEADDRINUSE);
  EXPECT_EQ(b.state, Closed);
  EXPECT_EQ(b.handle, winsock::INVALID_SOCKET);
}

TEST_F(Sockets, DatagramsBothWays) {
  Pair();

  const uint8_t hello[] = "hello";
  EXPECT_TRUE(SendDatagram(hello, 5, 0, b));
  uint8_t buffer[64] = {};
  uint16_t got = 0;
  ASSERT_TRUE(ReceiveDatagram(buffer, sizeof buffer, 2, got, a));
  EXPECT_EQ(got, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "hello");
  EXPECT_EQ(a.remoteAddress, kLoopback);
  EXPECT_EQ(a.remotePort, b.localPort);

  // Longer than the room: cut.
  const uint8_t ten[] = "0123456789";
  EXPECT_TRUE(SendDatagram(ten, 10, 0, b));
  uint8_t small[4];
  ASSERT_TRUE(ReceiveDatagram(small, sizeof small, 2, got, a));
  EXPECT_EQ(got, 4);
  EXPECT_EQ(std::memcmp(small, "0123", 4), 0);
}

TEST_F(Sockets, ReceiveWithWaitZeroTriesOnce) {
  ASSERT_TRUE(OpenDatagram(kLoopback, 0, 9, a, kPlain));
  a.remotePort = 1234;
  uint8_t buffer[8];
  uint16_t got = 77;
  EXPECT_FALSE(ReceiveDatagram(buffer, sizeof buffer, 0, got, a));
  EXPECT_EQ(got, 0);
  EXPECT_EQ(a.remotePort, 1234);  // the record keeps its values
  EXPECT_EQ(a.remoteAddress, kLoopback);
}

TEST_F(Sockets, SendOfNothingChangesNothing) {
  Pair();
  b.lastError = 4242;
  uint16_t sent = 9;
  SendBytes(reinterpret_cast<const uint8_t*>("x"), 0, sent, b);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(b.state, Connecting);
  EXPECT_EQ(b.lastError, 4242);
  EXPECT_FALSE(SendDatagram(reinterpret_cast<const uint8_t*>("x"), 0, 0, b));
  uint8_t buffer[8];
  uint16_t got;
  EXPECT_FALSE(ReceiveDatagram(buffer, sizeof buffer, 0, got, a));  // an empty datagram would count
}

// A refusal (port unreachable) for one datagram is the stack's news about that
// datagram; the next one still goes out. Probes rely on this.
TEST_F(Sockets, SendsGoOnAfterARefusal) {
  ASSERT_TRUE(OpenDatagram(kLoopback, 0, testpeer::UnusedPort(), a, kPlain));
  const uint8_t probe[] = "p";
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(SendDatagram(probe, 1, 0, a)) << i;
    EXPECT_EQ(a.state, Connecting);
    usleep(50'000);  // the refusal arrives
  }
}

TEST_F(Sockets, DatagramTimeToLiveStays) {
  ASSERT_TRUE(OpenDatagram(kLoopback, 0, 9, a, kPlain));
  const uint8_t x[] = "x";
  SendDatagram(x, 1, 7, a);
  EXPECT_EQ(testpeer::SocketTtl(a.handle), 7);
  SendDatagram(x, 1, 0, a);  // 0 leaves the setting
  EXPECT_EQ(testpeer::SocketTtl(a.handle), 7);
}

TEST_F(Sockets, BytesAvailableAndClose) {
  Pair();
  EXPECT_EQ(BytesAvailable(a), 0);
  const uint8_t abc[] = "abc";
  ASSERT_TRUE(SendDatagram(abc, 3, 0, b));
  for (int i = 0; i < 200 && BytesAvailable(a) == 0; ++i) usleep(5000);
  EXPECT_EQ(BytesAvailable(a), 3);
  CloseSocket(a);
  EXPECT_EQ(a.handle, winsock::INVALID_SOCKET);
  EXPECT_EQ(a.state, Connecting);  // closing leaves the state
  EXPECT_EQ(BytesAvailable(a), 0);
  CloseSocket(a);  // a second close reaches no other socket
  EXPECT_EQ(a.lastError, winsock::WSAENOTSOCK);
}

TEST_F(Sockets, AsyncSelectNeedsTheWindowLayer) {
  ASSERT_TRUE(OpenDatagram(kLoopback, 0, 9, a, kPlain));
  winsock::SetAsyncSelectHandler({});
  AsyncSelect(1, 1124, winsock::FD_READ, a);
  EXPECT_EQ(a.lastError, winsock::WSAEINVAL);

  winsock::SOCKET seen = -1;
  long events = 0;
  winsock::SetAsyncSelectHandler([&](winsock::SOCKET s, winsock::HWND, unsigned message, long e) {
    seen = s;
    events = e;
    return message == 1124;
  });
  a.lastError = 0;
  AsyncSelect(1, 1124, winsock::FD_READ, a);
  EXPECT_EQ(a.lastError, 0);
  EXPECT_EQ(seen, a.handle);
  EXPECT_EQ(events, winsock::FD_READ);

  // Closing the socket cancels the window's notifications before its number is reused.
  winsock::SOCKET handle = a.handle;
  seen = -1;
  CloseSocket(a);
  EXPECT_EQ(seen, handle);
  EXPECT_EQ(events, 0);
  winsock::SetAsyncSelectHandler({});
}

// Raw ICMP needs root or cap_net_raw.
class Icmp : public Sockets {
 protected:
  void SetUp() override {
    NetSocket probe;
    if (!OpenIcmp(kLoopback, 1, probe, kPlain)) GTEST_SKIP() << "no raw sockets here (not root)";
    CloseSocket(probe);
  }
};

TEST_F(Icmp, EchoProbeOnLoopback) {
  for (const NetOptions& options : {kPlain, NetOptions{.clock = DeadlineClock::PcTimerTicks}}) {
    EXPECT_TRUE(SendEchoProbe(kLoopback, 64, 2, options));
    EXPECT_TRUE(SendEchoProbe(kLoopback, 0, 0, options));  // sent, not waited for
  }
}

// An unconnected raw socket hears every ICMP message of the host: replies
// start with their ICMP header, and no echo request (our own) is delivered.
// The route tracer opens it by connecting to address 0, which must leave it so.
TEST_F(Icmp, MessagesStartAtTheIcmpHeaderAndRequestsAreFiltered) {
  for (const NetOptions& options : {kPlain, kToZero}) {
    SCOPED_TRACE(options.connectsToAddressZero);
    EXPECT_EQ(OpenIcmp(0, 1, a, options), options.connectsToAddressZero);  // open, unconnected
    ASSERT_NE(a.handle, winsock::INVALID_SOCKET);
    ASSERT_TRUE(OpenIcmp(kLoopback, 1, b, kPlain));

    const uint16_t id = uint16_t(getpid() ^ 0x5A5A);
    uint8_t request[16] = {8, 0, 0, 0, uint8_t(id), uint8_t(id >> 8), 0, 1, 'n', 'e', 't'};
    uint16_t sum = InternetChecksum(0, request, sizeof request);
    request[2] = uint8_t(sum);
    request[3] = uint8_t(sum >> 8);
    ASSERT_TRUE(SendDatagram(request, sizeof request, 0, b));

    bool sawReply = false;
    uint8_t buffer[600];
    uint16_t got;
    while (ReceiveDatagram(buffer, sizeof buffer, 1, got, a)) {
      ASSERT_GE(got, 8);
      EXPECT_NE(buffer[0], 8) << "an echo request came through";
      if (buffer[0] == 0 && got == sizeof request &&
          std::memcmp(buffer + 4, request + 4, 12) == 0) {
        sawReply = true;
        EXPECT_EQ(a.remoteAddress, kLoopback);
        break;
      }
    }
    EXPECT_TRUE(sawReply);
    CloseSocket(a);
    CloseSocket(b);
  }
}

// Linux hands an ICMP error about our own echo request to the connected raw
// socket twice: as the pending error of its next call, and as the message.
// The next send must still work, and each receive must give the message.
// In a child with a network of its own, whose loopback refuses echo requests:
// two requests, then their two refusals; the exit code tells which step failed.
[[noreturn]] void EchoRoundsAgainstARefusingLoopback() {
  if (unshare(CLONE_NEWNET) != 0) _exit(2);
  if (std::system("ip link set lo up && nft add table ip t && "
                  "nft add chain ip t c '{ type filter hook input priority 0; }' && "
                  "nft add rule ip t c icmp type echo-request reject with icmp type host-prohibited") != 0)
    _exit(3);
  NetSocket s;
  if (!OpenIcmp(kLoopback, 1, s, kPlain)) _exit(4);
  uint8_t request[8] = {8, 0, 0, 0, 1, 2, 0, 1};
  uint16_t sum = InternetChecksum(0, request, 8);
  request[2] = uint8_t(sum);
  request[3] = uint8_t(sum >> 8);
  uint8_t answer[64];
  uint16_t got = 0;
  for (int round = 0; round < 2; ++round) {
    if (!SendDatagram(request, 8, 0, s) || s.state != Connecting) _exit(10 + round);
    usleep(200'000);  // the refusal arrives
  }
  for (int round = 0; round < 2; ++round) {
    // A zero-wait receive: one attempt, which must give the message.
    if (!ReceiveDatagram(answer, sizeof answer, 0, got, s)) _exit(20 + round);
    if (got < 8 || answer[0] != 3 || answer[1] != 10) _exit(30 + round);
  }
  _exit(0);
}

// Linux hands an ICMP error about our own echo request to the connected raw
// socket twice: as the pending error of its next call, and as the message.
// The next send must still work, and each receive must give the message.
TEST_F(Icmp, ErrorAboutOurRequestIsAMessageNotAFailure) {
  EXPECT_EXIT(EchoRoundsAgainstARefusingLoopback(), ::testing::ExitedWithCode(0), "");
}

TEST(RawSocket, RefusedWithoutTheRight) {
  if (geteuid() != 0) {
    EXPECT_EQ(winsock::socket(winsock::AF_INET, winsock::SOCK_RAW, 1), winsock::INVALID_SOCKET);
    EXPECT_TRUE(winsock::RawSocketRefused());
    return;
  }
  // Drop root in a child, which then has no cap_net_raw.
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        winsock::SOCKET s = winsock::socket(winsock::AF_INET, winsock::SOCK_RAW, 1);
        _exit(s == winsock::INVALID_SOCKET && winsock::RawSocketRefused() &&
                      winsock::WSAGetLastError() == winsock::WSAEACCES
                  ? 0
                  : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
