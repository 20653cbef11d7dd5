#include <gtest/gtest.h>

#include <cstring>
#include <stdlib.h>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "netlib/address.h"
#include "netlib/datagram.h"
#include "netlib/net_address.h"
#include "netlib/session.h"
#include "netlib/settings.h"
#include "netlib/testing/fake_datagram_net.h"
#include "netlib/testing/ipv6_from_text.h"
#include "ping/echo_request.h"
#include "ping/icmp_message.h"
#include "ping/knockle.h"
#include "ping/period.h"
#include "ping/ping_settings.h"
#include "ping/ping_statistics.h"
#include "ping/ping_state.h"
#include "platform/clock/testing/fake_clock.h"
#include "platform/console/testing/scripted_console.h"
#include "platform/process/exit_report.h"
#include "platform/wait/wait.h"

namespace {

class KnockleTest : public ::testing::Test {
 protected:
  console::ScriptedConsole crt;
  LiveDatagramNet net{NetOptions{}};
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

// The wait for answers over the library's own network, on a socket nothing arrives on:
// the loop says what it waits for, so it sleeps, once, until its deadline.
TEST_F(KnockleTest, AQuietWaitSleepsToItsDeadline) {
  timing::FakeClock clock;
  ASSERT_TRUE(NetStartup(""));
  ASSERT_TRUE(OpenDatagram(TextToAddress("127.0.0.1"), 0, 9, ping.icmpSocket, NetOptions{}));
  ping.deadline = net.DeadlineAfterMs(1500);
  int64_t start = clock.NowNs();
  uint64_t sleeps = idle::SleepCount();
  WaitForAnswers(crt, net, ping);
  EXPECT_EQ(idle::SleepCount() - sleeps, 1u);
  EXPECT_EQ(clock.unlimitedSleeps, 0);
  EXPECT_EQ(clock.NowNs() - start, 1'500'000'000);
  CloseSocket(ping.icmpSocket);
  NetCleanup();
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

// ICMPv6 (RFC 4443): the echo reply is 129, and every other type gets the ICMP line of
// ICMP's errors, the addresses in their IPv6 form; ICMP's own numbers swap meanings.
TEST_F(KnockleTest, Icmpv6AnswerAndMessageLines) {
  const NetAddress host = Ipv6FromText("fd00:0:0::2"), local = NoAddress(AddressFamily::Inet6);
  struct Case {
    NetAddress host;
    std::vector<uint8_t> message;
    const char* line;
  } cases[] = {
      {host, {129, 0, 0xAB, 0xCD, 100, 0, 0, 1, 0x55},
       "fd00::2        id=    1 rtt =          3ms period =  1000\n"},
      // port unreachable; the 4 unused bytes, then the quoted IPv6 header
      {host, {1, 4, 0x34, 0x12, 0, 0, 0, 0, 0x60, 0},
       "ICMP fd00::2        ::              1 4 1234 0 0\n"},
      {host, {2, 0, 0, 0, 0, 0, 0x05, 0x00}, "ICMP fd00::2        ::              2 0 0000 0 1280\n"},
      {host, {3, 0, 0xFF, 0}, "ICMP fd00::2        ::              3 0 00FF 0 0\n"},
      {host, {4, 1, 0, 0, 0, 0, 0, 40}, "ICMP fd00::2        ::              4 1 0000 0 40\n"},
      // ICMP's echo reply number is no answer over ICMPv6, nor ICMPv6's over ICMP.
      {host, {0, 0, 0, 0, 100, 0, 0, 2}, "ICMP fd00::2        ::              0 0 0000 25600 2\n"},
      {TextToAddress("10.0.0.1"), {129, 0, 0, 0, 100, 0, 0, 2},
       "ICMP 10.0.0.1       0.0.0.0         129 0 0000 25600 2\n"},
      // An address longer than the column is written whole.
      {Ipv6FromText("2001:db8:1:2:3:4:5:6"), {1, 3}, "ICMP 2001:db8:1:2:3:4:5:6::              1 3 0000 0 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ping.expectedSequence = 1;
    ShowIcmpMessage(crt, ping, c.message.data(), uint16_t(c.message.size()), c.host,
                    IsInet6(c.host) ? local : NetAddress(), 103);
    EXPECT_EQ(NewRows(), c.line);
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

// The scripted network with a host that answers each echo request as it arrives; the
// clock moves on 3 ms during each send (the answer's round trip) and 1 ms each time a
// wait looks at its deadline.
FakeDatagramNet EchoingNet() {
  FakeDatagramNet net(kKnockleNetOptions);
  net.hosts["host.test"] = kHost;
  net.now = 1000;
  net.sendCost = 3;
  net.onSend = [](FakeDatagramNet& n, const SentDatagram& request) {
    std::vector<uint8_t> reply = request.payload;
    reply[0] = 0;  // the echo reply
    n.Queue({reply, request.to});
  };
  return net;
}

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
    FakeDatagramNet net = EchoingNet();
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
      EXPECT_EQ(net.sent[0].payload.size(), 28u);  // header and 20 bytes
    }
    EXPECT_EQ(net.sessionEnded, c.sessionStarts);
    if (c.exitCode == process::kExitNormal) {
      EXPECT_EQ(net.openSockets, 0);
    }
    EXPECT_EQ(ping.sequence, 1 + c.requests);
  }
}

// An IPv6 host: ICMPv6 echo requests (type 128, the checksum the stack's), the lines as
// ever with the address in its IPv6 form.
TEST(Knockle, PingsAnIpv6HostWithIcmpv6) {
  console::ScriptedConsole crt;
  FakeDatagramNet net(kKnockleNetOptions);
  net.now = 1000;
  net.sendCost = 3;
  net.onSend = [](FakeDatagramNet& n, const SentDatagram& request) {
    std::vector<uint8_t> reply = request.payload;
    reply[0] = 129;
    n.Queue({reply, request.to});
  };
  PingState ping;
  crt.PushKeys("\x1b");
  SetCommandLine({"[fd00::2]:7", "2"});
  EXPECT_EQ(RunKnockle(crt, net, ping), process::kExitNormal);
  std::string text = crt.Transcript();
  EXPECT_EQ(text.substr(text.find('\n') + 1),
            "Trying fd00::2\nfd00::2        id=    1 rtt =          3ms period =  2000\n\n");
  ASSERT_EQ(net.sent.size(), 1u);
  EXPECT_EQ(net.sent[0].to, Ipv6FromText("fd00::2"));
  const std::vector<uint8_t>& request = net.sent[0].payload;
  ASSERT_EQ(request.size(), 28u);
  EXPECT_EQ(request[0], 128);
  EXPECT_EQ(request[1], 0);
  EXPECT_EQ(request[6] << 8 | request[7], 1);
  EXPECT_EQ(net.openSockets, 0);
}

TEST(KnockleSettings, IntervalFromText) {
  struct Case {
    const char* text;
    bool ok;
    double ms;
  } cases[] = {
      {"0.2", true, 200},    {"0.05", true, 50},      {"2", true, 2000},
      {".5", true, 500},     {"1.", true, 1000},      {"0", true, 0},
      {"0.0005", true, 0.5}, {"0.0000019", true, 0.001},  // microseconds and no finer
      {"65.535", true, 65535}, {"065.5350000", true, 65535},
      {"65.5351", false, 0}, {"66", false, 0},        {"99999999999999999999", false, 0},
      {"", false, 0},        {".", false, 0},         {"-1", false, 0},
      {"+1", false, 0},      {"1e3", false, 0},       {"0x10", false, 0},
      {"1,5", false, 0},     {" 1", false, 0},        {"1 ", false, 0},
      {"1.2.3", false, 0},   {"inf", false, 0},       {"nan", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double ms = -7;
    EXPECT_EQ(IntervalFromText(c.text, ms), c.ok);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(ms, c.ms);
    }
  }
}

TEST(KnockleSettings, CountFromText) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t count;
  } cases[] = {
      {"5", true, 5},       {"1", true, 1},           {"4294967295", true, 4294967295u},
      {"007", true, 7},     {"0", false, 0},          {"4294967296", false, 0},
      {"", false, 0},       {"-5", false, 0},         {"5x", false, 0},
      {"1.5", false, 0},    {"99999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t count = 0;
    EXPECT_EQ(CountFromText(c.text, count), c.ok);
    EXPECT_EQ(count, c.count);
  }
}

TEST(KnockleStatistics, AnswersMatchTheirRequestsOnce) {
  PingStatistics stats;
  const int64_t ms = 1'000'000;
  RecordRequest(stats, 1, 0x1111, 10 * ms);
  RecordRequest(stats, 2, 0x2222, 20 * ms);
  RecordRequest(stats, 3, 0x3333, 30 * ms);
  struct Step {
    uint16_t sequence, identifier;
    int64_t atNs;
    AnswerMatch match;
    double rttMs;
  } steps[] = {
      {1, 0x1111, 10 * ms + 35'000, AnswerMatch::First, 0.035},
      {1, 0x1111, 12 * ms, AnswerMatch::Duplicate, 2},
      {2, 0x9999, 21 * ms, AnswerMatch::Unknown, 0},  // another program's identifier
      {4, 0x4444, 41 * ms, AnswerMatch::Unknown, 0},  // never sent
      {3, 0x3333, 32 * ms + 35'000, AnswerMatch::First, 2.035},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.sequence);
    double rtt = 0;
    EXPECT_EQ(MatchAnswer(stats, step.sequence, step.identifier, step.atNs, rtt), step.match);
    EXPECT_DOUBLE_EQ(rtt, step.rttMs);
  }
  EXPECT_FALSE(AllAnswered(stats));
  EXPECT_EQ(SummaryLines(stats, "host.test", 3030 * ms),
            (std::vector<std::string>{
                "--- host.test knockle statistics ---",
                "3 packets transmitted, 2 received, +1 duplicates, 33.3333% packet loss, time 3020ms",
                "rtt min/avg/max/mdev = 0.035/1.035/2.035/1.000 ms"}));
  // A request far back is out of the window: the slot holds a later one.
  RecordRequest(stats, 2 + PingStatistics::kWindow, 0x5555, 40 * ms);
  double rtt = 0;
  EXPECT_EQ(MatchAnswer(stats, 2, 0x2222, 41 * ms, rtt), AnswerMatch::Unknown);
}

TEST(KnockleStatistics, NothingAnsweredHasNoRoundTripLine) {
  PingStatistics stats;
  EXPECT_EQ(SummaryLines(stats, "h", 5).size(), 2u);
  EXPECT_EQ(SummaryLines(stats, "h", 5)[1], "0 packets transmitted, 0 received, 0% packet loss, time 0ms");
  RecordRequest(stats, 1, 1, 0);
  RecordRequest(stats, 2, 2, 1'000'000'000);
  EXPECT_EQ(SummaryLines(stats, "h", 2'000'000'000),
            (std::vector<std::string>{"--- h knockle statistics ---",
                                      "2 packets transmitted, 0 received, 100% packet loss, time 2000ms"}));
}

// knockle run on the scripted network with the settings of the habits.
class KnockleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* key : {"MODERN", "COUNT", "SUMMARY", "INTERVAL", "PRECISE"}) unsetenv(key);
  }
  int Run(std::vector<std::string> params, const std::string& keys = "") {
    crt->PushKeys(keys);
    SetCommandLine(params);
    return RunKnockle(*crt, net, ping);
  }
  // The rows after the "Trying" line.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    std::string text = crt->Transcript();
    size_t at = text.find("Trying ");
    text = at == std::string::npos ? "" : text.substr(text.find('\n', at) + 1);
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      rows.push_back(text.substr(start, end - start));
    }
    return rows;
  }
  void Reset() {
    crt = std::make_unique<console::ScriptedConsole>();
    net = EchoingNet();
    ping = PingState();
  }
  std::unique_ptr<console::ScriptedConsole> crt = std::make_unique<console::ScriptedConsole>();
  FakeDatagramNet net = EchoingNet();
  PingState ping;
};

TEST_F(KnockleRun, CountEndsWithTheSummary) {
  EXPECT_EQ(Run({"host.test", "-count=3"}), 0);
  EXPECT_EQ(net.sent.size(), 3u);
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 7u) << crt->Transcript();
  EXPECT_EQ(rows[2], "127.0.0.1      id=    3 rtt =          3ms period =  1000");
  EXPECT_EQ(rows[3], "");
  EXPECT_EQ(rows[4], "--- host.test knockle statistics ---");
  EXPECT_TRUE(rows[5].starts_with("3 packets transmitted, 3 received, 0% packet loss, time 20"))
      << rows[5];
  EXPECT_EQ(rows[6], "rtt min/avg/max/mdev = 3.000/3.000/3.000/0.000 ms");
}

TEST_F(KnockleRun, NothingAnsweredIsLossAndCodeOne) {
  net.onSend = nullptr;  // the host never answers
  EXPECT_EQ(Run({"host.test:7", "-count=2", "-interval=0.5"}), 1);
  EXPECT_EQ(net.sent.size(), 2u);
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 3u) << crt->Transcript();
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1], "--- host.test knockle statistics ---");  // the port left out
  EXPECT_TRUE(rows[2].starts_with("2 packets transmitted, 0 received, 100% packet loss, time 15"))
      << rows[2];
  // The last request waited a second for its answer, not just its period.
}

TEST_F(KnockleRun, SummaryAtEscapeAndTheClassicEndWithout) {
  struct Case {
    std::vector<std::string> params;
    const char* modern;
    bool summary;
  } cases[] = {
      {{"host.test"}, nullptr, false},
      {{"host.test", "-summary"}, nullptr, true},
      {{"host.test"}, "1", true},
      {{"host.test", "-summary=off"}, "1", false},
      {{"host.test", "-count=9", "-summary=no"}, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.params));
    Reset();
    if (c.modern) setenv("MODERN", c.modern, 1);
    EXPECT_EQ(Run(c.params, "\x1b"), 0);
    unsetenv("MODERN");
    std::vector<std::string> rows = Rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1], "");  // Escape's line end
    if (c.summary) {
      ASSERT_EQ(rows.size(), 5u) << crt->Transcript();
      EXPECT_EQ(rows[2], "--- host.test knockle statistics ---");
      EXPECT_TRUE(rows[3].starts_with("1 packets transmitted, 1 received, 0% packet loss, time "))
          << rows[3];
    } else {
      EXPECT_EQ(rows.size(), 2u) << crt->Transcript();
    }
  }
}

TEST_F(KnockleRun, PreciseTimesHaveThreeDecimals) {
  net.subCountNs = 250'000;
  EXPECT_EQ(Run({"host.test", "-precise", "-count=1", "-summary=off"}), 0);
  EXPECT_EQ(Rows()[0], "127.0.0.1      id=    1 rtt =      3.000ms period =  1000");
}

TEST_F(KnockleRun, UnusableValuesEndBeforeAnythingIsShownOrSent) {
  struct Case {
    std::vector<std::string> params;
    const char* line;
  } cases[] = {
      {{"host.test", "-count=0"}, "knockle: count=0: not a whole number of requests from 1 on\n"},
      {{"host.test", "-count"}, "knockle: count=: not a whole number of requests from 1 on\n"},
      {{"host.test", "-interval=0,2"},
       "knockle: interval=0,2: not a number of seconds from 0 to 65.535\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(c.params), 64);
    process::WriteFailureReport();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(crt->Transcript(), "");
    EXPECT_TRUE(net.sent.empty());
  }
}

TEST_F(KnockleRun, IntervalSetsThePeriodAndPlusAndMinusWorkOnIt) {
  EXPECT_EQ(Run({"host.test", "9", "-interval=0.05", "-count=2"}, "--------"), 0);
  std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows[0], "127.0.0.1      id=    1 rtt =          3ms period =    50");
  EXPECT_EQ(rows[1], "127.0.0.1      id=    2 rtt =          3ms period =    25");
}

TEST_F(KnockleRun, UserOtherThanRootWaitsTwoMillisecondsBetweenRequests) {
  struct Case {
    bool root;
    std::vector<std::string> params;
    std::string keys;  // each key ends a wait at once
  } cases[] = {
      {false, {"host.test", "0", "-count=50"}, ""},
      {false, {"host.test", "-interval=0.0005", "-count=50"}, ""},
      {false, {"host.test", "-count=50"}, std::string(60, 'x')},
      {true, {"host.test", "0", "-count=50"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.params) + (c.root ? " root" : " user"));
    Reset();
    net.root = c.root;
    net.sendCost = 0;
    net.onSend = nullptr;  // no answer ends a wait early
    Run(c.params, c.keys);
    ASSERT_EQ(net.sent.size(), 50u);
    int64_t closest = INT64_MAX;
    for (size_t i = 1; i < net.sent.size(); ++i)
      closest = std::min(closest, net.sent[i].atNs - net.sent[i - 1].atNs);
    if (c.root) {
      EXPECT_LT(closest, 2'000'000);
    } else {
      EXPECT_GE(closest, 2'000'000);
      EXPECT_LE(closest, 4'000'000);  // no longer than it must
    }
  }
}

}  // namespace
