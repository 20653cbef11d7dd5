#include "platform/sockets/winsock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sockets/error_text.h"
#include "platform/sockets/internal.h"

namespace winsock {
namespace {

// The port is taken in network order, so what getsockname gave goes in unchanged.
sockaddr_in Loopback(uint16_t netPort) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = netPort;
  a.sin_addr = 0x0100007F;  // 127.0.0.1
  return a;
}

// A listening stream socket on 127.0.0.1; its port in network order.
SOCKET Listener(uint16_t& netPort) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the kernel pick a free port, so tests do not collide on a fixed one; getsockname
  // then reads back the choice.
  sockaddr_in a = Loopback(0);
  EXPECT_EQ(bind(s, &a, sizeof a), 0);
  EXPECT_EQ(listen(s, 1), 0);
  int len = sizeof a;
  EXPECT_EQ(getsockname(s, &a, &len), 0);
  netPort = a.sin_port;
  return s;
}

SOCKET NonBlockingStream() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  uint32_t on = 1;
  EXPECT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
  return s;
}

// Polls until the socket leaves the write or the exception set, or a few seconds pass.
int ConnectOutcome(SOCKET s) {
  // 500 rounds of 10 ms make about 5 seconds. The sets are filled again in each round because
  // select overwrites them with its result.
  for (int i = 0; i < 500; ++i) {
    fd_set w, e;
    FD_ZERO(w);
    FD_ZERO(e);
    FD_SET(s, w);
    FD_SET(s, e);
    timeval t{0, 10000};
    // The exception set is looked at first, so a failed connect counts as -1 even if the socket is
    // also writable; 1 is connected, 0 undecided.
    if (select(64, nullptr, &w, &e, &t) > 0) return FD_ISSET(s, e) ? -1 : FD_ISSET(s, w) ? 1 : 0;
  }
  return 0;
}

struct HeaderCase {
  std::vector<uint8_t> packet;
  int offset;
};

// The low four bits of the first byte count 4-byte words: 0x45 gives 20, 0x46 gives 24, 0x4F gives
// 60. A packet shorter than its own header is refused, as 0x46 with 23 bytes is, and so is 0x44,
// whose 16 is under the minimum of 20.
TEST(RawIcmp, IpHeaderIsCheckedAgainstTheLengthReceived) {
  auto packet = [](uint8_t first, std::size_t length) {
    std::vector<uint8_t> p(length, 0);
    if (length) p[0] = first;
    return p;
  };
  const HeaderCase cases[] = {
      {packet(0x45, 0), -1},  {packet(0x45, 19), -1}, {packet(0x45, 20), 20},
      {packet(0x45, 28), 20}, {packet(0x46, 28), 24}, {packet(0x46, 23), -1},
      {packet(0x44, 40), -1},  // a header length below the minimum
      {packet(0x4F, 60), 60}, {packet(0x4F, 59), -1},
  };
  for (const HeaderCase& c : cases)
    EXPECT_EQ(detail::IpPayloadOffset(c.packet.data(), c.packet.size()), c.offset)
        << int(c.packet.empty() ? 0 : c.packet[0]) << " / " << c.packet.size();
}

// Socket 5 takes one of the 64 places although it is added twice. The other 63 go to 100 through
// 162, so 163 is the first that finds no room.
TEST(DescriptorSets, DuplicatesAndAFullSet) {
  fd_set set;
  FD_ZERO(set);
  FD_SET(5, set);
  FD_SET(5, set);
  EXPECT_EQ(set.fd_count, 1);
  for (int s = 100; s < 200; ++s) FD_SET(s, set);
  EXPECT_EQ(set.fd_count, 64);
  EXPECT_TRUE(FD_ISSET(5, set));
  EXPECT_TRUE(FD_ISSET(162, set));
  EXPECT_FALSE(FD_ISSET(163, set));  // did not fit
  set.fd_count = 1000;               // a broken count reads no further than 64
  EXPECT_FALSE(FD_ISSET(163, set));
}

TEST(Select, RefusedConnectIsExceptional) {
  uint16_t port;
  SOCKET l = Listener(port);
  closesocket(l);  // nothing listens there now
  SOCKET s = NonBlockingStream();
  sockaddr_in to = Loopback(port);
  // Loopback may refuse at once or only after the connect is under way, so either course is
  // accepted as long as it ends in a refusal.
  if (connect(s, &to, sizeof to) == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
    EXPECT_EQ(ConnectOutcome(s), -1);
  else
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
  closesocket(s);
}

TEST(Select, ConnectAcceptAndData) {
  uint16_t port;
  SOCKET l = Listener(port);
  uint32_t on = 1;
  ioctlsocket(l, FIONBIO, &on);
  SOCKET c = NonBlockingStream();
  sockaddr_in to = Loopback(port);
  int r = connect(c, &to, sizeof to);
  EXPECT_TRUE(r == 0 || WSAGetLastError() == WSAEWOULDBLOCK);
  // The kernel completes the connection from the listen backlog, so the client becomes writable
  // before accept is called.
  EXPECT_EQ(ConnectOutcome(c), 1);

  fd_set rd;
  FD_ZERO(rd);
  FD_SET(l, rd);
  // Used for several selects below; select takes it as const, so it still holds 2 seconds each
  // time.
  timeval wait{2, 0};
  ASSERT_EQ(select(64, &rd, nullptr, nullptr, &wait), 1);  // a connection to accept
  sockaddr_in peer{};
  int len = sizeof peer;
  SOCKET a = accept(l, &peer, &len);
  ASSERT_NE(a, INVALID_SOCKET);
  EXPECT_EQ(peer.sin_addr, 0x0100007Fu);

  char byte = 0;
  EXPECT_EQ(recv(a, &byte, 1, 0), SOCKET_ERROR);  // inherited non-blocking mode
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  EXPECT_EQ(send(c, "hi", 2, 0), 2);
  FD_ZERO(rd);
  FD_SET(a, rd);
  ASSERT_EQ(select(64, &rd, nullptr, nullptr, &wait), 1);
  uint32_t count = 0;
  EXPECT_EQ(ioctlsocket(a, FIONREAD, &count), 0);
  // FIONREAD only counts: "hi" stays unread, and the urgent byte below is received past it.
  EXPECT_EQ(count, 2u);

  // Urgent data: the exception set, and recv with MSG_OOB.
  EXPECT_EQ(send(c, "!", 1, MSG_OOB), 1);
  fd_set ex;
  FD_ZERO(ex);
  FD_SET(a, ex);
  ASSERT_EQ(select(64, nullptr, nullptr, &ex, &wait), 1);
  EXPECT_EQ(recv(a, &byte, 1, MSG_OOB), 1);
  EXPECT_EQ(byte, '!');
  for (SOCKET s : {a, c, l}) closesocket(s);
}

// The reason is the errno's the failure came from, also where several errno
// values give one number (the number alone named the one most often met, so
// "No route to host" for a host that is down, "Network is down" for an I/O error).
TEST(ErrorText, IsTheTextOfTheErrnoTheNumberCameFrom) {
  struct Case {
    int e;
    int number;
  } cases[] = {
      {EHOSTDOWN, WSAEHOSTUNREACH}, {EHOSTUNREACH, WSAEHOSTUNREACH}, {EPIPE, WSAECONNRESET},
      {ECONNRESET, WSAECONNRESET},  {ENFILE, WSAEMFILE},           {EPERM, WSAEACCES},
      {ENOMEM, WSAENOBUFS},         {EIO, WSAENETDOWN},            {ENETDOWN, WSAENETDOWN},
      {ECONNREFUSED, WSAECONNREFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.e));
    detail::FailWithErrno(c.e);
    EXPECT_EQ(WSAGetLastError(), c.number);
    EXPECT_EQ(ErrorText(WSAGetLastError()), std::strerror(c.e));
  }
  // A number the layer gives itself has the text of the errno it stands for,
  // whatever errno last gave it.
  detail::FailWithErrno(EBADF);
  detail::FailWith(WSAENOTSOCK);
  EXPECT_EQ(ErrorText(WSAENOTSOCK), std::strerror(ENOTSOCK));
  EXPECT_EQ(ErrorText(WSAETIMEDOUT), std::strerror(ETIMEDOUT));
}

// An empty set is an error in itself, and a number that was never opened is reported as no socket.
// The zero timeout keeps either call from waiting.
TEST(Select, BadCalls) {
  fd_set rd;
  FD_ZERO(rd);
  timeval now{0, 0};
  EXPECT_EQ(select(64, &rd, nullptr, nullptr, &now), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  FD_SET(987, rd);
  EXPECT_EQ(select(64, &rd, nullptr, nullptr, &now), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST(Sockets, SendToAClosedPeerReportsAndDoesNotKill) {
  uint16_t port;
  SOCKET l = Listener(port);
  SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to = Loopback(port);
  ASSERT_EQ(connect(c, &to, sizeof to), 0);
  SOCKET a = accept(l, nullptr, nullptr);
  // On with zero time makes the close send a reset instead of an orderly end.
  linger reset{1, 0};
  ASSERT_EQ(setsockopt(a, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
  closesocket(a);  // the peer resets the connection
  int result = 0;
  // The reset may take a moment to arrive, so early sends can still succeed; the loop stops at the
  // first error, whose number is checked.
  for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i) result = send(c, "data", 4, 0);
  EXPECT_EQ(result, SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
  closesocket(c);
  closesocket(l);
}

// A connected pair on loopback: the sending end `c` (non-blocking) and the accepted end `a`.
struct StreamPair {
  // A test that closes one of these itself must set it to INVALID_SOCKET, or the destructor would
  // close that number again, perhaps after it was reused.
  SOCKET l, c, a;
  // The connect finishes before accept runs because the backlog has room for it. Only `c` is
  // switched to non-blocking here; tests that drain `a` until it is empty switch it themselves.
  StreamPair() {
    uint16_t port;
    l = Listener(port);
    c = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = Loopback(port);
    EXPECT_EQ(connect(c, &to, sizeof to), 0);
    a = accept(l, nullptr, nullptr);
    uint32_t on = 1;
    EXPECT_EQ(ioctlsocket(c, FIONBIO, &on), 0);
  }
  ~StreamPair() {
    for (SOCKET s : {a, c, l}) closesocket(s);
  }
  void Gather(int on) {
    ASSERT_EQ(setsockopt(c, SOL_SOCKET, SO_GATHER_SENDS, &on, sizeof on), 0);
  }
  // What `a` has received within a short wait.
  std::string Arrived() {
    // An empty result stands for a timeout, the end of the stream or an error alike. One call
    // takes at most 256 bytes, and they are consumed.
    std::string got;
    fd_set rd;
    FD_ZERO(rd);
    FD_SET(a, rd);
    timeval wait{0, 50000};
    if (select(64, &rd, nullptr, nullptr, &wait) != 1) return got;
    char buf[256];
    int n = recv(a, buf, sizeof buf, 0);
    if (n > 0) got.assign(buf, std::size_t(n));
    return got;
  }
};

TEST(GatheredSends, HeldUntilTurnedOffOrUrgentData) {
  StreamPair p;
  p.Gather(1);
  EXPECT_EQ(send(p.c, "abc", 3, 0), 3);
  EXPECT_EQ(p.Arrived(), "");
  p.Gather(0);
  EXPECT_EQ(p.Arrived(), "abc");

  // Urgent data does not overtake what is held.
  p.Gather(1);
  EXPECT_EQ(send(p.c, "xy", 2, 0), 2);
  // A send with flags is not gathered, and SendStream hands on the held "xy" before it. The "!"
  // travels as urgent data, so an ordinary recv does not return it.
  EXPECT_EQ(send(p.c, "!", 1, MSG_OOB), 1);
  EXPECT_EQ(p.Arrived(), "xy");
}

TEST(GatheredSends, CloseHandsOnEverythingInOrder) {
  StreamPair p;
  uint32_t on = 1;
  ASSERT_EQ(ioctlsocket(p.a, FIONBIO, &on), 0);
  p.Gather(1);
  // More than the kernel buffers hold, so that sends and the close meet a full buffer.
  std::string sent, received;
  // Running numbers make a lost, repeated or swapped piece show in the final comparison; 8 << 20
  // is 8 MiB.
  for (int i = 0; sent.size() < (8u << 20); ++i) sent += std::to_string(i) + ",";
  // Reads until nothing is left for now; the result tells the end of the stream (0) from an error
  // such as would-block (-1).
  auto drain = [&] {
    char buf[65536];
    int n;
    while ((n = recv(p.a, buf, sizeof buf, 0)) > 0) received.append(buf, std::size_t(n));
    return n;
  };
  for (std::size_t done = 0; done < sent.size();) {
    int chunk = int(std::min<std::size_t>(512, sent.size() - done));
    int n = send(p.c, sent.data() + done, chunk, 0);
    // Both the held bytes and the kernel's buffer are full. Nobody else reads the other end, so
    // without draining here the loop would never get on.
    if (n == SOCKET_ERROR) {
      ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
      drain();
    } else {
      done += std::size_t(n);
    }
  }
  int closed;
  // While held bytes do not fit, the close fails and the socket stays open, so it has to be
  // repeated; draining makes the room.
  while ((closed = closesocket(p.c)) == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
    drain();
  ASSERT_EQ(closed, 0);
  p.c = INVALID_SOCKET;
  // Bytes may still be on their way after the close, so this goes on until drain meets the end of
  // the stream, for about 5 seconds at most.
  for (int i = 0; i < 500 && drain() != 0; ++i) {
    fd_set rd;
    FD_ZERO(rd);
    FD_SET(p.a, rd);
    timeval wait{0, 10000};
    select(64, &rd, nullptr, nullptr, &wait);
  }
  EXPECT_EQ(received.size(), sent.size());
  // Compared as a bool so that a failure does not print megabytes of text.
  EXPECT_TRUE(received == sent);
}

TEST(GatheredSends, AbortiveCloseDropsWhatIsHeld) {
  StreamPair p;
  p.Gather(1);
  EXPECT_EQ(send(p.c, "lost", 4, 0), 4);
  linger reset{1, 0};
  // Setting this option already discards the held "lost", so the close has nothing to hand on and
  // succeeds at the first try.
  ASSERT_EQ(setsockopt(p.c, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
  EXPECT_EQ(closesocket(p.c), 0);
  p.c = INVALID_SOCKET;
  EXPECT_EQ(p.Arrived(), "");

  SOCKET d = socket(AF_INET, SOCK_DGRAM, 0);
  int yes = 1;
  EXPECT_EQ(setsockopt(d, SOL_SOCKET, SO_GATHER_SENDS, &yes, sizeof yes), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
  closesocket(d);
}

// A stream received in small pieces is taken from the kernel in large ones: the
// bytes read ahead still count as waiting (FIONREAD, select), come in order, and
// the end of the stream comes after them.
TEST(ReadAhead, SmallReceivesGetEveryByteInOrderAndTheEnd) {
  StreamPair p;
  uint32_t on = 1;
  ASSERT_EQ(ioctlsocket(p.a, FIONBIO, &on), 0);
  std::string sent;
  // Just over 100,000 bytes, less than the 256 KiB a receive may read ahead, so the first small
  // recv can empty the kernel's buffer.
  for (int i = 0; sent.size() < 100000; ++i) sent += std::to_string(i) + ",";
  for (std::size_t at = 0; at < sent.size();) {
    int n = send(p.c, sent.data() + at, int(std::min<std::size_t>(sent.size() - at, 65536)), 0);
    if (n > 0) at += std::size_t(n);
  }
  ASSERT_EQ(closesocket(p.c), 0);  // the end of the stream
  p.c = INVALID_SOCKET;
  uint32_t waiting = 0;
  // Select returns as soon as some bytes are there, so FIONREAD is asked until all have arrived;
  // the exact counts below depend on that.
  for (int i = 0; i < 200 && waiting < sent.size(); ++i) {
    fd_set rd;
    FD_ZERO(rd);
    FD_SET(p.a, rd);
    timeval wait{0, 10000};
    select(64, &rd, nullptr, nullptr, &wait);
    ASSERT_EQ(ioctlsocket(p.a, FIONREAD, &waiting), 0);
  }
  ASSERT_EQ(waiting, sent.size());
  std::string received;
  char buf[1000];
  while (received.size() < sent.size()) {
    int n = recv(p.a, buf, 7, 0);
    ASSERT_GT(n, 0) << "at " << received.size();
    received.append(buf, std::size_t(n));
    ASSERT_EQ(ioctlsocket(p.a, FIONREAD, &waiting), 0);
    ASSERT_EQ(waiting, sent.size() - received.size());
    // Only the end of the stream remains now, and it is checked after the loop.
    if (waiting == 0) break;
    fd_set rd;
    FD_ZERO(rd);
    FD_SET(p.a, rd);
    // With no time to wait, select must report the bytes read ahead even when the kernel holds
    // none.
    timeval none{0, 0};
    ASSERT_EQ(select(64, &rd, nullptr, nullptr, &none), 1) << "at " << received.size();
  }
  EXPECT_EQ(received, sent);
  fd_set rd;
  FD_ZERO(rd);
  FD_SET(p.a, rd);
  timeval wait{1, 0};
  ASSERT_EQ(select(64, &rd, nullptr, nullptr, &wait), 1);
  EXPECT_EQ(recv(p.a, buf, sizeof buf, 0), 0);
}

TEST(Sockets, CallsOnWhatIsNoSocket) {
  char b[4];
  EXPECT_EQ(recv(4321, b, 4, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(closesocket(INVALID_SOCKET), SOCKET_ERROR);
  // A real socket, so the calls get past the handle check and fail on the unknown option and on
  // the flag 0x80, which is outside the accepted 1, 2 and 4.
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, b, 4), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
  EXPECT_EQ(send(s, b, 4, 0x80), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEOPNOTSUPP);
  EXPECT_EQ(socket(99, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
  closesocket(s);
}

// A numeric address needs no name server. The entry is checked before gethostbyaddr is called,
// since the next lookup may overwrite it. A wrong length and a wrong address type give different
// errors.
TEST(Lookups, Ipv4Only) {
  const hostent* h = gethostbyname("127.0.0.9");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->h_length, 4);
  EXPECT_EQ(h->h_addr_list[0][3], 9);
  EXPECT_EQ(h->h_addr_list[1], nullptr);
  uint32_t a = 0x0100007F;
  EXPECT_EQ(gethostbyaddr(&a, 16, AF_INET), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  EXPECT_EQ(gethostbyaddr(&a, 4, 23), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}

}  // namespace
}  // namespace winsock
