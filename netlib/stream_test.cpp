/*
 * Runs the stream functions over real loopback connections against scripted peers that send given
 * pieces after given delays and may then close. The tests follow a connection's life: connecting
 * and its time limit, accepting, reading lines and pending bytes, sending, and the ways it ends.
 * Most share the fixture's socket, which is closed after the test if its handle is still valid;
 * tests that loop over cases open a socket for each. Where a long wait is measured, a fake clock
 * stands in for real time, so the limits are checked without waiting them out.
 */
#include "netlib/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netlib/datagram.h"
#include "netlib/deadline.h"
#include "netlib/netconfig.h"
#include "netlib/session.h"
#include "netlib/testing/test_peer.h"
#include "platform/clock/testing/fake_clock.h"
#include "platform/wait/wait.h"

namespace {

using testpeer::Piece;
using testpeer::ScriptedPeer;

const IpAddress kLoopback = TextToAddress("127.0.0.1");
const NetOptions kPlain{};

class Streams : public ::testing::Test {
 protected:
  void TearDown() override {
    // A failed connect can leave its handle open, while an aborted or closed socket has none left
    // to close.
    if (sock.handle != winsock::INVALID_SOCKET) CloseSocket(sock);
  }
  void Connect(const ScriptedPeer& peer) {
    ASSERT_TRUE(ConnectStream(kLoopback, 0, peer.Port(), false, sock, kPlain));
  }
  NetSocket sock;
};

TEST_F(Streams, ConnectRecordsTheLocalAddress) {
  ScriptedPeer peer;
  // Cleared first, so the address found below must come from this connect.
  ResetNetConfig();
  // Nonzero on purpose, to show that connecting empties the buffer of a reused record.
  sock.rxRead = sock.rxFill = 7;
  Connect(peer);
  EXPECT_EQ(sock.state, Connected);
  EXPECT_EQ(NetConfig.localAddress, kLoopback);
  EXPECT_EQ(sock.localAddress, kLoopback);
  EXPECT_NE(LocalPort(sock), 0);
  EXPECT_EQ(sock.rxRead, 0);
  EXPECT_EQ(sock.rxFill, 0);
  EXPECT_TRUE(IsConnected(sock));
}

TEST_F(Streams, ConnectToNothingIsRefused) {
  EXPECT_FALSE(ConnectStream(kLoopback, 0, testpeer::UnusedPort(), false, sock, kPlain));
  EXPECT_EQ(sock.state, Closed);
  // Found through the exception set (error 0), or refused by connect itself.
  EXPECT_TRUE(sock.lastError == 0 || sock.lastError == winsock::WSAECONNREFUSED) << sock.lastError;
}

TEST_F(Streams, ConnectGivesUpAfter30Seconds) {
  // The listener does not answer, so neither the write nor the exception set decides the connect
  // and the deadline has to end it.
  testpeer::FullListener silent;
  // A clock whose sleeps run the time on at once (and each reading a millisecond,
  // so that a loop kept awake still ends).
  int64_t elapsedNs;
  bool connected;
  {
    // The fake clock lives in this block alone, so the elapsed time has to be read before the
    // block ends.
    timing::FakeClock clock(1'000'000'000);
    clock.stepPerReadingNs = 1'000'000;
    connected = ConnectStream(kLoopback, 0, silent.Port(), false, sock, kPlain);
    elapsedNs = clock.NowNs() - 1'000'000'000;
  }
  EXPECT_FALSE(connected);
  EXPECT_EQ(sock.state, Connecting);  // left for the caller to close
  EXPECT_GE(elapsedNs, 30'000'000'000);
  // Leaves 3 seconds of room for the last sleep and the extra poll made after the deadline.
  EXPECT_LT(elapsedNs, 33'000'000'000);
}

// The socket's own waits count on the clock it was opened with: a 2-second line wait
// is 2000 ms, or 36 PC timer ticks (1.977 s).
TEST_F(Streams, LineWaitsCountOnTheClockOfTheOpen) {
  // The lower bounds allow for a first unit that is already partly over: 2000 ms may end 1 ms
  // early, and 36 ticks of about 54.925 ms (1977.3 ms) may come down to 35 (1922.4 ms).
  struct Case {
    DeadlineClock clock;
    int64_t minNs, maxNs;
  } cases[] = {
      {DeadlineClock::Milliseconds, 1'999'000'000, 2'000'000'000},
      {DeadlineClock::PcTimerTicks, 1'922'000'000, 1'977'400'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.clock));
    ScriptedPeer silent;
    const NetOptions options{.clock = c.clock};
    ASSERT_TRUE(ConnectStream(kLoopback, 0, silent.Port(), false, sock, options));
    // Started after the connect, so that only the line wait is measured.
    timing::FakeClock clock(1'000'000'000);
    Text line;
    // Preset to the opposite of what is expected, so that the false must come from ReadLine.
    bool complete = true;
    EXPECT_FALSE(ReadLine(line, 255, 2, complete, sock));
    int64_t elapsedNs = clock.NowNs() - 1'000'000'000;
    EXPECT_GE(elapsedNs, c.minNs);
    EXPECT_LE(elapsedNs, c.maxNs);
    EXPECT_FALSE(complete);
    CloseSocket(sock);
  }
}

TEST_F(Streams, SpoiltBufferIndexesReadNothingPastTheBuffer) {
  ScriptedPeer peer({{0, "fine\r\n"}});
  Connect(peer);
  // The read index lies past the capped fill index, so Unread gives 0. ReadPiece then searches no
  // bytes, and Fill sets both indexes back to 0 before it receives "fine".
  sock.rxRead = 5000;
  sock.rxFill = 60000;
  Text line;
  bool complete = false;
  EXPECT_TRUE(ReadLine(line, 255, 3, complete, sock));
  EXPECT_EQ(line, "fine");
}

TEST_F(Streams, AcceptWithWaitZeroPollsOnce) {
  ASSERT_TRUE(ConnectStream(0, 0, 0, true, sock, NetOptions{.connectsToAddressZero = true}));
  EXPECT_EQ(sock.state, Listening);
  winsock::SOCKET listener = sock.handle;
  // Zero seconds still means one look. Finding nobody must leave the listener in the record, ready
  // for the second call.
  EXPECT_FALSE(AcceptConnection(0, sock));  // nobody there
  EXPECT_EQ(sock.state, Listening);
  EXPECT_EQ(sock.handle, listener);

  uint16_t clientPort = 0;
  int client = testpeer::ConnectClient(LocalPort(sock), clientPort);
  ASSERT_GE(client, 0);
  EXPECT_TRUE(AcceptConnection(0, sock));  // already waiting: one poll finds it
  EXPECT_EQ(sock.state, Connected);
  // The accepted socket has taken the listener's place in the record.
  EXPECT_NE(sock.handle, listener);
  EXPECT_EQ(sock.remoteAddress, kLoopback);
  // The record keeps the peer's port in network order, so the client's number is compared with its
  // bytes swapped: 0x1234 is stored as 0x3412.
  EXPECT_EQ(sock.remotePort, uint16_t(clientPort << 8 | clientPort >> 8));
  testpeer::CloseFd(client);
}

// One ReadLine call and what it must give.
struct LineRead {
  bool result;
  std::string line;
  bool complete;
};

struct LineCase {
  const char* name;
  std::vector<Piece> pieces;
  bool closeAfter;
  uint8_t maxLen;
  uint16_t waitSeconds;
  std::vector<LineRead> reads;
};

TEST_F(Streams, ReadLineLineEnds) {
  const std::string longLine(300, 'L');
  // With 300 letters and room for 255, the first read returns true but incomplete, and the second
  // takes the other 45 with the line end. With room for 5, "abcde" fills the line, yet the LF
  // behind it is seen and taken too; left there, it would give an empty line next. In the close
  // cases, the first line of "data then close" still returns true because the rest is already
  // buffered and no receive has met the close.
  const LineCase cases[] = {
      {"CR LF", {{0, "220 ready\r\nnext\r\n"}}, false, 255, 3,
       {{true, "220 ready", true}, {true, "next", true}}},
      {"lone LF", {{0, "220 ready\nnext\n"}}, false, 255, 3,
       {{true, "220 ready", true}, {true, "next", true}}},
      {"lone CR and more", {{0, "220 ready\rnext\r\n"}}, false, 255, 3,
       {{true, "220 ready", true}, {true, "next", true}}},
      {"split across packets", {{0, "220 rea"}, {150, "dy\r\n"}}, false, 255, 3,
       {{true, "220 ready", true}}},
      {"CR LF split between packets", {{0, "220 ready\r"}, {150, "\nnext\r\n"}}, false, 255, 3,
       {{true, "220 ready", true}, {true, "next", true}}},
      // A line ends at whichever of CR and LF comes first.
      {"LF before a later CR", {{0, "ab\ncd\r\nef\r\n"}}, false, 255, 3,
       {{true, "ab", true}, {true, "cd", true}, {true, "ef", true}}},
      {"CR before a later LF", {{0, "ab\rcd\nef\r\n"}}, false, 255, 3,
       {{true, "ab", true}, {true, "cd", true}, {true, "ef", true}}},
      {"longer than the room", {{0, longLine + "\r\n"}}, false, 255, 3,
       {{true, longLine.substr(0, 255), false}, {true, longLine.substr(255), true}}},
      {"exactly the room, then LF", {{0, "abcde\nz\n"}}, false, 5, 3,
       {{true, "abcde", true}, {true, "z", true}}},
      {"data then close", {{0, "220 ready\r\nlast"}}, true, 255, 3,
       {{true, "220 ready", true}, {false, "last", false}}},
      // No byte can follow a CR that the close leaves last: it ends its line.
      {"lone CR then close", {{0, "220 ready\r"}}, true, 255, 3,
       {{false, "220 ready", true}, {false, "", false}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer(c.pieces, c.closeAfter);
    NetSocket s;
    ASSERT_TRUE(ConnectStream(kLoopback, 0, peer.Port(), false, s, kPlain));
    for (const LineRead& r : c.reads) {
      // Old text and an inverted flag show that ReadLine sets both anew on every call.
      Text line = "junk";
      bool complete = !r.complete;
      EXPECT_EQ(ReadLine(line, c.maxLen, c.waitSeconds, complete, s), r.result);
      EXPECT_EQ(line, r.line);
      EXPECT_EQ(complete, r.complete);
    }
    CloseSocket(s);
  }
}

// With no wait, ReadLine returns false before it looks at `complete`, so a caller has to go by the
// flag and the text rather than the result.
TEST_F(Streams, ReadLineWithWaitZeroStillReadsTheLine) {
  ScriptedPeer peer({{0, "220 ready\r\n"}});
  Connect(peer);
  while (BytesAvailable(sock) < 11) NetYield();
  Text line;
  bool complete = false;
  EXPECT_FALSE(ReadLine(line, 255, 0, complete, sock));
  EXPECT_EQ(line, "220 ready");
  EXPECT_TRUE(complete);
}

TEST_F(Streams, LinesAlreadyReceivedAreReadWithoutSleeping) {
  for (const char* text : {"220 ready\nnext\n", "220 ready\r\nnext\r\n"}) {
    SCOPED_TRACE(text);
    ScriptedPeer peer({{0, text}});
    NetSocket s;
    ASSERT_TRUE(ConnectStream(kLoopback, 0, peer.Port(), false, s, kPlain));
    while (BytesAvailable(s) < std::strlen(text)) NetYield();
    // Reported as progress, so that the polling just above does not count towards a sleep in the
    // reads being measured.
    idle::Found();
    uint64_t sleeps = idle::SleepCount();
    Text line;
    bool complete = false;
    EXPECT_TRUE(ReadLine(line, 255, 5, complete, s));
    EXPECT_EQ(line, "220 ready");
    // In the LF text the last LF is a single unread byte, so ReadPiece tries another receive
    // although nothing more will come. It reports the line end as found beforehand, and that keeps
    // this receive from sleeping.
    EXPECT_TRUE(ReadLine(line, 255, 5, complete, s));  // from the buffer alone
    EXPECT_EQ(line, "next");
    EXPECT_EQ(idle::SleepCount(), sleeps);
    CloseSocket(s);
  }
}

// A trailing CR may be half of a CR LF, so ReadPiece leaves it unread and reports the line
// incomplete while the connection is open. The 1-second wait ends before the second piece, which
// is sent after 2500 ms.
TEST_F(Streams, CrAsTheLastByteWaitsForTheNext) {
  ScriptedPeer peer({{0, "220 ready\r"}, {2500, "\nnext\r\n"}});
  Connect(peer);
  Text line;
  bool complete = true;
  uint64_t sleeps = idle::SleepCount();
  EXPECT_FALSE(ReadLine(line, 255, 1, complete, sock));  // the deadline comes first
  EXPECT_GT(idle::SleepCount(), sleeps);                 // asleep while it waits, not spinning
  EXPECT_EQ(line, "220 ready");
  EXPECT_FALSE(complete);
  ASSERT_EQ(PendingBytes(sock), 1);  // the CR waits in the buffer
  EXPECT_EQ(sock.rxBuffer[sock.rxRead], '\r');
  EXPECT_TRUE(ReadLine(line, 255, 5, complete, sock));
  // The earlier call already handed over "220 ready" and ReadLine clears the text, so only the CR
  // LF was left to take.
  EXPECT_EQ(line, "");  // the rest of that line: nothing
  EXPECT_TRUE(complete);
  EXPECT_TRUE(ReadLine(line, 255, 5, complete, sock));
  EXPECT_EQ(line, "next");
}

// A Text takes at most 255 bytes: three full ones make 765, the fourth gets the remaining 235, and
// the fifth finds nothing.
TEST_F(Streams, TakePendingHands255PerCall) {
  ScriptedPeer peer({{0, std::string(1000, 'p')}});
  Connect(peer);
  // All 1000 bytes should be there before the first call. TakePending refills an empty buffer
  // only, so bytes arriving in parts could change the sizes.
  TickTime deadline = DeadlineAfterSeconds(5);
  while (BytesAvailable(sock) < 1000 && !DeadlinePassed(deadline)) NetYield();
  std::vector<std::size_t> sizes;
  Text text;
  for (int i = 0; i < 5; ++i) {
    TakePending(text, sock);
    sizes.push_back(text.size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{255, 255, 255, 235, 0}));
}

TEST_F(Streams, PeerCloseEndsTheConnection) {
  ScriptedPeer peer({{0, "bye"}}, true);
  Connect(peer);
  uint8_t buffer[16];
  uint16_t got = 0, total = 0;
  TickTime deadline = DeadlineAfterSeconds(5);
  // The peer's close alone does not end the loop: IsFinished stays false while bytes are still to
  // be read, so all 3 bytes of "bye" are counted.
  while (!IsFinished(sock) && !DeadlinePassed(deadline)) {
    if (BytesAvailable(sock) > 0 || sock.state == Connected) ReceiveBytes(buffer, 16, got, sock);
    total = uint16_t(total + got);
  }
  EXPECT_EQ(total, 3);
  EXPECT_EQ(sock.state, Closed);
  EXPECT_TRUE(IsFinished(sock));
}

// Out-of-band data marks the last byte of each send, so the peer sees where
// one send ended.
struct LineSendCase {
  std::size_t length;
  std::string normal;  // what the peer reads in line
  std::string urgent;
};

// The limit is 253: a text of 252 goes out together with its CR LF, and the LF is the urgent byte.
// A text of 253 is sent alone with its last letter urgent, and the CR LF follows as normal data.
TEST_F(Streams, SendLineOneSendOrTwo) {
  const std::string t252(252, 'a'), t253(253, 'b');
  const LineSendCase cases[] = {
      {252, t252 + "\r", "\n"},                  // one send of 254 bytes
      {253, t253.substr(0, 252) + "\r\n", "b"},  // the text, then CR LF without flags
  };
  for (const LineSendCase& c : cases) {
    SCOPED_TRACE(c.length);
    ScriptedPeer peer;
    NetSocket s;
    ASSERT_TRUE(ConnectStream(kLoopback, 0, peer.Port(), false, s, kPlain));
    SendLine(std::string(c.length, c.length == 252 ? 'a' : 'b'), kUrgentData, s);
    EXPECT_EQ(s.state, Connected);
    CloseSocket(s);
    EXPECT_EQ(peer.Received(), c.normal);
    EXPECT_EQ(peer.Urgent(), c.urgent);
  }
}

TEST_F(Streams, SendTextSendsAllOfIt) {
  ScriptedPeer peer;
  Connect(peer);
  Text text(200, 'x');
  EXPECT_EQ(SendText(text, kNormalData, sock), 200);
  // An empty text still sends its CR LF, which the peer sees right behind the 200 letters.
  SendLine("", kNormalData, sock);
  CloseSocket(sock);
  EXPECT_EQ(peer.Received(), text + "\r\n");
}

TEST_F(Streams, WouldBlockLeavesTheConnection) {
  ScriptedPeer peer({{6000, ""}}, true);  // reads nothing for a while
  Connect(peer);
  static uint8_t chunk[60000];
  // Starts at 1 so that the loop is entered; a send that takes nothing ends it.
  uint16_t sent = 1;
  long total = 0;
  for (int i = 0; i < 10000 && sent != 0; ++i) {
    SendBytes(chunk, sizeof chunk, sent, sock);
    total += sent;
  }
  EXPECT_EQ(sent, 0);  // the stack's buffers are full
  EXPECT_GT(total, 0);
  // Full buffers are not an error: the send reports 0 bytes and the connection stays usable, where
  // a real failure would set Closed.
  EXPECT_EQ(sock.state, Connected);
  // An orderly close would wait for held bytes that the peer is not reading.
  AbortSocket(sock);
}

TEST_F(Streams, AbortResetsTheConnection) {
  ScriptedPeer peer;
  Connect(peer);
  EXPECT_EQ(SendText("x", kNormalData, sock), 1);
  AbortSocket(sock);
  // The cleared handle also keeps TearDown from closing the socket a second time.
  EXPECT_EQ(sock.handle, winsock::INVALID_SOCKET);
  EXPECT_EQ(sock.state, Connected);  // the state is the caller's
  EXPECT_TRUE(peer.SawReset());
}

// The peer closes at once, but a send can still succeed until the reset it provokes comes back.
// The loop therefore sends until the state changes, with a deadline so that the test ends in any
// case.
TEST_F(Streams, SendOnAResetConnectionCloses) {
  ScriptedPeer peer({}, true);
  Connect(peer);
  TickTime deadline = DeadlineAfterSeconds(5);
  while (sock.state == Connected && !DeadlinePassed(deadline)) SendText("data", kNormalData, sock);
  EXPECT_EQ(sock.state, Closed);
  EXPECT_EQ(sock.lastError, winsock::WSAECONNRESET);
}

}  // namespace
