#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "netlib/address.h"
#include "netlib/settings.h"
#include "ping/echo_request.h"
#include "ping/icmp_message.h"
#include "ping/knockle.h"
#include "ping/period.h"
#include "ping/ping_net.h"
#include "ping/ping_state.h"
#include "platform/console/scripted_console.h"
#include "platform/process/exit_report.h"

namespace {

class KnockleTest : public ::testing::Test {
 protected:
  console::ScriptedConsole crt;
  LivePingNet net{NetOptions{}};
  PingState ping;
  size_t seen = 0;
  // The rows written since the last call, as stream mode writes them.
  std::string NewRows() {
    std::string all = crt.Output();
    std::string rows = all.substr(seen);
    seen = all.size();
    return rows;
  }
};

// The RFC 1071 check, independent of the library: the big-endian one's-complement
// sum of a message with a correct checksum (odd length padded with 0) is 0xFFFF.
uint16_t OnesComplementSum(const uint8_t* data, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i < length; i += 2) {
    sum += uint32_t(data[i]) << 8 | (i + 1 < length ? data[i + 1] : 0);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return uint16_t(sum);
}

TEST_F(KnockleTest, EchoRequestLayoutAndChecksum) {
  struct Case {
    uint16_t sequence, identifier, payloadSize, sentLength;
  } cases[] = {
      {1, 0x1234, 20, 28},        // what knockle sends
      {0xABCD, 0xFFFF, 0, 8},     // header only
      {7, 0x0102, 21, 29},        // odd payload: the pad byte is summed, not sent
      {300, 0x8000, 1024, 1032},  // the largest payload
      {2, 0x0001, 5000, 1032},    // limited to 1024
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("payload " + std::to_string(c.payloadSize));
    uint8_t message[kEchoBufferSize];
    std::memset(message, 0xEE, sizeof message);
    uint16_t length = BuildEchoRequest(message, c.sequence, c.identifier, c.payloadSize);
    ASSERT_EQ(length, c.sentLength);
    EXPECT_EQ(message[0], 8);
    EXPECT_EQ(message[1], 0);
    EXPECT_EQ(message[4], c.identifier & 0xFF);  // little-endian
    EXPECT_EQ(message[5], c.identifier >> 8);
    EXPECT_EQ(message[6], c.sequence >> 8);      // network order
    EXPECT_EQ(message[7], c.sequence & 0xFF);
    for (uint16_t i = 8; i < length; ++i) ASSERT_EQ(message[i], 0x55) << "byte " << i;
    EXPECT_EQ(OnesComplementSum(message, length), 0xFFFF);
  }
}

TEST_F(KnockleTest, SendFailureSaysSoAndGoesOn) {
  ping.icmpSocket = NetSocket{};  // no handle: nothing can be sent
  SendEchoRequest(crt, net, ping, 1, 0, 20, 0);
  SendEchoRequest(crt, net, ping, 2, 0, 20, 0);
  EXPECT_EQ(NewRows(), "ICMP transmit error\nICMP transmit error\n");
}

TEST_F(KnockleTest, PeriodFromText) {
  struct Case {
    const char* text;
    uint16_t periodMs;
  } cases[] = {
      {"", 1000},           {"2", 2000},    {"70", 4464},  // 70000 modulo 65536
      {"0", 0},             {"abc", 0},     {"2x", 0},     {"$10", 16000},
      {" 3", 3000},         {"+1", 1000},
      {"2147483647", 64536},  // the 32-bit product wraps to -1000
      {"99999999999", 0},     // beyond 32 bits: not a number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RoundPeriod(PeriodFromText(c.text)), c.periodMs);
  }
}

TEST_F(KnockleTest, RoundPeriodHalvesAwayFromZeroAndWraps) {
  struct Case {
    double period;
    uint16_t periodMs;
  } cases[] = {
      {1.5, 2},     {2.4999, 2},    {1000.5, 1001},  {65535.6, 0},
      {65536, 0},   {70000, 4464},  {-1000, 64536},  {-0.5, 65535},
      {1e20, 0},    {-1e20, 0},     // exact multiples of 65536 far beyond 32 bits
      {std::numeric_limits<double>::infinity(), 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    EXPECT_EQ(RoundPeriod(c.period), c.periodMs);
  }
}

TEST_F(KnockleTest, PlusAndMinusKeys) {
  struct Case {
    double start;
    std::string keys;
    uint16_t periodMs;
  } cases[] = {
      {1000, "++++++++", 2000},  // eight presses double
      {1000, "--------", 500},   // and halve
      {1000, "+-+-", 1000},
      {4999, "+", 5451},         // bound checked before the change
      {4999, "++", 5451},        // and then no more
      {5000, "+", 5000},
      {2, "-", 2},
      {2.1, "-", 2},             // 1.93, shown as 2
      {0, "+++---", 0},          // a period of 0 stays 0
      {1000, "x\x1b+", 1091},    // other keys change nothing
      {1000, std::string(200, '-'), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ping.period = c.start;
    ping.periodMs = RoundPeriod(c.start);
    crt.PushKeys(c.keys);
    ReadWaitingKeys(crt, ping);
    EXPECT_EQ(ping.periodMs, c.periodMs);
    EXPECT_FALSE(crt.KeyPressed());
    EXPECT_EQ(ping.lastKey, uint8_t(c.keys.back()));
  }
  EXPECT_GT(ping.period, 1.83);  // the last case pressed "-" far too often
  EXPECT_LE(ping.period, 2);
}

// An echo reply with sequence s whose identifier is `sent`.
std::vector<uint8_t> EchoReply(uint16_t s, uint16_t sent) {
  return {0, 0, 0xAB, 0xCD, uint8_t(sent & 0xFF), uint8_t(sent >> 8), uint8_t(s >> 8),
          uint8_t(s & 0xFF), 0x55, 0x55};
}

const IpAddress kHost = TextToAddress("127.0.0.1");

TEST_F(KnockleTest, AnswerLines) {
  ping.periodMs = 2000;
  struct Step {
    uint16_t sequence, sentAt, now;
    const char* line;
  } steps[] = {
      {1, 100, 103, "127.0.0.1      id=    1 rtt =          3ms period =  2000\n"},
      {2, 1100, 1100, "127.0.0.1      id=    2 rtt =          0ms period =  2000\n"},
      // 3 lost: an empty line first
      {4, 65530, 4, "\n127.0.0.1      id=    4 rtt =         10ms period =  2000\n"},
      // the same answer again
      {4, 65530, 5, "\n127.0.0.1      id=    4 rtt =         11ms period =  2000\n"},
      // another program's reply: a meaningless time, all 16 bits of it
      {5, 20, 10, "127.0.0.1      id=    5 rtt =      65526ms period =  2000\n"},
      {65535, 0, 0, "\n127.0.0.1      id=65535 rtt =          0ms period =  2000\n"},
      {0, 0, 0, "127.0.0.1      id=    0 rtt =          0ms period =  2000\n"},  // wrapped
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.sequence);
    auto reply = EchoReply(step.sequence, step.sentAt);
    ShowIcmpMessage(crt, ping, reply.data(), uint16_t(reply.size()), kHost, 0, step.now);
    EXPECT_EQ(NewRows(), step.line);
    EXPECT_EQ(ping.expectedSequence, uint16_t(step.sequence + 1));
  }
}

TEST_F(KnockleTest, IcmpMessageLines) {
  IpAddress local = TextToAddress("198.18.1.1");
  IpAddress host = TextToAddress("198.18.200.200");
  struct Case {
    std::vector<uint8_t> message;
    const char* line;
  } cases[] = {
      // destination unreachable, code 3 (port); unused field 0; then the quoted IP header
      {{3, 3, 0x34, 0x12, 0, 0, 0, 0, 0x45, 0},
       "ICMP 198.18.200.200 198.18.1.1      3 3 1234 0 0\n"},
      // time exceeded with the fields at 4..7 big-endian
      {{11, 0, 0xFF, 0x00, 0x01, 0x02, 0xFF, 0xFF},
       "ICMP 198.18.200.200 198.18.1.1      11 0 00FF 258 65535\n"},
      // our own echo request seen again
      {{8, 0, 0, 0, 0, 0, 0, 1}, "ICMP 198.18.200.200 198.18.1.1      8 0 0000 0 1\n"},
      // shorter than its fields: what did not arrive reads as 0
      {{3, 10}, "ICMP 198.18.200.200 198.18.1.1      3 10 0000 0 0\n"},
      {{5, 1, 0xAA, 0xBB, 0x01}, "ICMP 198.18.200.200 198.18.1.1      5 1 BBAA 256 0\n"},
  };
  ping.expectedSequence = 9;
  for (const Case& c : cases) {
    ShowIcmpMessage(crt, ping, c.message.data(), uint16_t(c.message.size()), host, local, 0);
    EXPECT_EQ(NewRows(), c.line);
    EXPECT_EQ(ping.expectedSequence, 9);
  }
}

TEST_F(KnockleTest, ShortEchoReplyReadsNothingBeyondItsLength) {
  // The bytes after the length are garbage that must not show.
  uint8_t buffer[8] = {0, 0, 0, 0, 0x77, 0x77, 0x77, 0x77};
  ping.expectedSequence = 0;
  ShowIcmpMessage(crt, ping, buffer, 4, kHost, 0, 9);
  EXPECT_EQ(NewRows(), "127.0.0.1      id=    0 rtt =          9ms period =  1000\n");
  EXPECT_EQ(ping.expectedSequence, 1);
}

// A scripted network: a hosts table, a session and a raw socket that open or not, and a
// host that answers each echo request 3 ms after it was sent. The clock moves on 1 ms
// each time a wait looks at its deadline.
class FakePingNet : public PingNet {
 public:
  bool NetStartup(const Text&) override { return sessionStarts; }
  void NetCleanup() override { sessionEnded = true; }
  void NetYield() override {}
  void ResolveHostPort(const Text& text, IpAddress& addr, uint16_t&) override {
    addr = hosts.count(text) ? hosts[text] : 0;
  }
  uint16_t LookupError() override { return 0; }
  bool OpenIcmp(IpAddress remoteAddr, uint8_t, NetSocket& sock) override {
    if (rawRefused) return false;
    sock.handle = 7;
    openSockets++;
    return remoteAddr != 0;  // open, unconnected
  }
  bool RawSocketRefused() override { return rawRefused; }
  bool SendDatagram(const uint8_t* buffer, uint16_t length, uint16_t, NetSocket&) override {
    sent.emplace_back(buffer, buffer + length);
    answer = sent.back();
    answer[0] = 0;  // the echo reply
    now += 3;
    return true;
  }
  bool ReceiveDatagram(uint8_t* buffer, uint16_t length, uint16_t, uint16_t& got,
                       NetSocket&) override {
    got = uint16_t(std::min<size_t>(answer.size(), length));
    std::memcpy(buffer, answer.data(), got);
    answer.clear();
    return got > 0;
  }
  void CloseSocket(NetSocket&) override { openSockets--; }
  TickTime TickCount() override { return now; }
  TickTime DeadlineAfterMs(int32_t ms) override { return now + uint32_t(ms); }
  bool DeadlinePassed(TickTime deadline) override { return int32_t(deadline - now++) <= 0; }

  std::map<Text, IpAddress> hosts{{"host.test", kHost}};
  bool sessionStarts = true, rawRefused = false, sessionEnded = false;
  int openSockets = 0;
  std::vector<std::vector<uint8_t>> sent;
  std::vector<uint8_t> answer;
  TickTime now = 1000;
};

struct RunCase {
  const char* name;
  std::vector<std::string> params;
  bool sessionStarts, rawRefused;
  int exitCode;
  const char* rows;  // after the banner
  size_t requests;
};

TEST(Knockle, RunsOnTheGivenConsoleNetworkAndState) {
  const RunCase cases[] = {
      {"no socket session", {"host.test"}, false, false, process::kExitNoSetUp, "", 0},
      {"unknown host", {"nosuch.test"}, true, false, process::kExitUnknownHost,
       "Trying 0.0.0.0\n", 0},
      {"raw socket refused", {"host.test"}, true, true, process::kExitNoRawRight,
       "Trying 127.0.0.1\n", 0},
      // Escape is waiting: one request, its answer, the end.
      {"one answer", {"host.test", "2"}, true, false, process::kExitNormal,
       "Trying 127.0.0.1\n127.0.0.1      id=    1 rtt =          3ms period =  2000\n\n", 1},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    console::ScriptedConsole crt;
    FakePingNet net;
    PingState ping;
    net.sessionStarts = c.sessionStarts;
    net.rawRefused = c.rawRefused;
    crt.PushKeys("\x1b");
    SetCommandLine(c.params);
    EXPECT_EQ(RunKnockle(crt, net, ping), c.exitCode);
    std::string text = crt.Transcript();
    EXPECT_EQ(text.substr(text.find('\n') + 1), c.rows);
    ASSERT_EQ(net.sent.size(), c.requests);
    if (c.requests > 0) {
      EXPECT_EQ(net.sent[0].size(), 28u);  // header and 20 bytes
    }
    EXPECT_EQ(net.sessionEnded, c.sessionStarts);
    if (c.exitCode == process::kExitNormal) {
      EXPECT_EQ(net.openSockets, 0);
    }
    EXPECT_EQ(ping.sequence, 1 + c.requests);
  }
}

}  // namespace
