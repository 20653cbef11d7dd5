#include "wellhead/ardp_server.h"

#include <gtest/gtest.h>

#include "archie/ardp_header.h"

namespace {

class FixedService : public QueryService {
 public:
  std::string Answer(const Endpoint&, std::string_view request) override {
    requests.emplace_back(request);
    return reply;
  }
  std::string reply;
  std::vector<std::string> requests;
};

std::string RequestDatagram(uint16_t id, uint16_t seq, uint16_t total, uint16_t acked,
                            std::string_view text) {
  ArdpHeader h;
  h.headerLength = 9;
  h.connectionId = id;
  h.packetSeq = seq;
  h.totalPackets = total;
  h.receivedThrough = acked;
  uint8_t bytes[20];
  uint16_t n = WriteHeader(h, bytes);
  return std::string(reinterpret_cast<char*>(bytes), n) + std::string(text);
}

ArdpHeader HeaderOf(const OutgoingDatagram& d) {
  return ReadHeader(reinterpret_cast<const uint8_t*>(d.bytes.data()), uint16_t(d.bytes.size()));
}

// Numbered lines of 50 bytes each.
std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    text += line + std::string(49 - line.size(), 'x') + "\n";
  }
  return text;
}

class ArdpServerTest : public ::testing::Test {
 protected:
  // What one datagram brings, the queries it completes answered.
  std::vector<OutgoingDatagram> SendTo(ArdpServer& to, const std::string& datagram,
                                       Endpoint from = {0x7f000001, 4000}) {
    std::vector<OutgoingDatagram> out;
    to.Receive(from, reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size(), now, out);
    while (to.HasQueued()) to.AnswerNext(now, out);
    return out;
  }
  std::vector<OutgoingDatagram> Send(const std::string& datagram) { return SendTo(server, datagram); }
  // The reply text the datagrams carry, in sequence order, and their sequence numbers.
  static std::vector<uint16_t> Seqs(const std::vector<OutgoingDatagram>& out) {
    std::vector<uint16_t> seqs;
    for (const auto& d : out) seqs.push_back(HeaderOf(d).packetSeq);
    return seqs;
  }
  std::string Text(const std::vector<OutgoingDatagram>& out) {
    std::string text;
    for (const auto& d : out) text += d.bytes.substr(HeaderOf(d).headerLength);
    return text;
  }

  ServerLimits limits;
  FixedService service;
  ArdpServer server{limits, service};
  int64_t now = 1000;
  const std::string request = std::string(100, 'q');
};

TEST_F(ArdpServerTest, SmallReplyIsOneDatagramWithTheTotalAndTheRequestAcknowledged) {
  service.reply = "LINK small\n";
  auto out = Send(RequestDatagram(7, 1, 1, 0, request));
  ASSERT_EQ(out.size(), 1u);
  ArdpHeader h = HeaderOf(out[0]);
  EXPECT_EQ(h.headerLength, 9);
  EXPECT_EQ(h.connectionId, 7);
  EXPECT_EQ(h.packetSeq, 1);
  EXPECT_EQ(h.totalPackets, 1);
  EXPECT_EQ(h.receivedThrough, 1);
  EXPECT_EQ(Text(out), service.reply);
  EXPECT_EQ(service.requests, std::vector<std::string>{request});
}

TEST_F(ArdpServerTest, UnacknowledgedClientGetsAtMostThreeTimesItsRequest) {
  service.reply = Lines(200);  // 10 000 bytes: 7 datagrams
  std::string first = RequestDatagram(7, 1, 1, 0, request);
  auto out = Send(first);
  std::size_t bytes = 0;
  for (const auto& d : out) bytes += d.bytes.size();
  EXPECT_LE(bytes, 3 * first.size());
  ASSERT_EQ(Seqs(out), std::vector<uint16_t>{1});
  // The first datagram asks for the acknowledgement soon.
  EXPECT_EQ(HeaderOf(out[0]).backoff, 1);
  uint16_t total = HeaderOf(out[0]).totalPackets;
  EXPECT_EQ(total, 8);

  // The retransmission that lost it all gets datagram 1 again, but not sooner than the
  // repeat interval; the copy of a retransmission that arrives with it gets nothing.
  now += limits.repeatMs;
  EXPECT_EQ(Seqs(Send(first)), std::vector<uint16_t>{1});
  EXPECT_TRUE(Send(first).empty());

  // Acknowledging datagram 1 proves the address: the rest follows.
  now += 100;
  auto rest = Send(RequestDatagram(7, 1, 1, 1, request));
  EXPECT_EQ(Seqs(rest), (std::vector<uint16_t>{2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Text(out) + Text(rest), service.reply);
  for (const auto& d : rest) EXPECT_LE(d.bytes.size(), kArdpMaxDatagram);
  EXPECT_EQ(service.requests.size(), 1u);
}

TEST_F(ArdpServerTest, RetransmissionGetsOnlyWhatTheClientLacksWithinTheWindow) {
  limits.window = 2;
  ArdpServer small{limits, service};
  service.reply = Lines(200);
  auto send = [&](const std::string& d) { return Seqs(SendTo(small, d)); };
  using S = std::vector<uint16_t>;
  EXPECT_EQ(send(RequestDatagram(3, 1, 1, 0, request)), S{1});
  EXPECT_EQ(send(RequestDatagram(3, 1, 1, 1, request)), (S{2, 3}));
  // An acknowledgement alone moves the window on.
  EXPECT_EQ(send(RequestDatagram(3, 0, 0, 3, "")), (S{4, 5}));
  // A client that lost 5 says it holds 4.
  now += limits.repeatMs;
  EXPECT_EQ(send(RequestDatagram(3, 1, 1, 4, request)), (S{5, 6}));
  // Acknowledging what was never sent is ignored.
  EXPECT_EQ(send(RequestDatagram(3, 0, 0, 8, "")), S{});
  EXPECT_EQ(send(RequestDatagram(3, 0, 0, 6, "")), (S{7, 8}));
  // Once the client holds everything the connection is gone.
  EXPECT_EQ(small.connectionCount(), 1u);
  EXPECT_EQ(send(RequestDatagram(3, 0, 0, 8, "")), S{});
  EXPECT_EQ(small.connectionCount(), 0u);
}

TEST_F(ArdpServerTest, RequestSplitOverDatagramsIsGatheredInAnyOrder) {
  service.reply = "ok\n";
  EXPECT_TRUE(Send(RequestDatagram(9, 3, 3, 0, "three")).empty());
  EXPECT_TRUE(Send(RequestDatagram(9, 1, 0, 0, "one ")).empty());
  EXPECT_TRUE(Send(RequestDatagram(9, 1, 0, 0, "one again ")).empty());  // duplicate: first kept
  // Another connection's datagram does not complete this one.
  EXPECT_TRUE(Send(RequestDatagram(10, 2, 0, 0, "two ")).empty());
  auto out = Send(RequestDatagram(9, 2, 0, 0, "two "));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(HeaderOf(out[0]).receivedThrough, 3);
  EXPECT_EQ(service.requests, std::vector<std::string>{"one two three"});
}

TEST_F(ArdpServerTest, DatagramsThatAreNotRequestsAreDropped) {
  service.reply = "ok\n";
  const std::string forms[] = {
      "",
      std::string(kArdpMaxDatagram + 1, 'a'),
      "VERSION 1 without any header",                            // byte 0 >= 20: no header
      std::string("\x00", 1) + request,                          // byte 0 is 0: no header
      std::string("\x05\x00\x01\x00\x01", 5) + request,          // too short a header
      std::string("\x13\x00\x01", 3),                            // header longer than the datagram
      RequestDatagram(1, 0, 0, 0, request),                      // sequence 0 with text
      RequestDatagram(1, 0, 0, 1, ""),                           // acknowledgement of nothing
      RequestDatagram(1, 3, 2, 0, request),                      // beyond its own total
      RequestDatagram(1, 17, 17, 0, request),                    // too many datagrams
  };
  for (const std::string& form : forms) EXPECT_TRUE(Send(form).empty());
  EXPECT_EQ(server.counters().dropped, std::size(forms));
  EXPECT_TRUE(service.requests.empty());
  // Totals that disagree: the datagram that disagrees is dropped.
  Send(RequestDatagram(2, 1, 2, 0, "a"));
  EXPECT_TRUE(Send(RequestDatagram(2, 2, 3, 0, "b")).empty());
  EXPECT_EQ(Send(RequestDatagram(2, 2, 2, 0, "b")).size(), 1u);
}

TEST_F(ArdpServerTest, NewRequestOnAConnectionIdIsANewQuery) {
  service.reply = "ok\n";
  Send(RequestDatagram(5, 1, 1, 0, "first"));
  Send(RequestDatagram(5, 1, 1, 0, "second"));
  EXPECT_EQ(service.requests, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ArdpServerTest, LimitsAnswerWithBackoff) {
  limits.clientConnections = 2;
  limits.queueLimit = 3;
  limits.backoffSeconds = 7;
  ArdpServer limited{limits, service};
  std::vector<OutgoingDatagram> out;
  auto receive = [&](Endpoint from, uint16_t id) {
    std::string d = RequestDatagram(id, 1, 1, 0, request);
    limited.Receive(from, reinterpret_cast<const uint8_t*>(d.data()), d.size(), now, out);
  };
  // Per address: the third connection gets a backoff and no connection.
  receive({1, 1}, 1);
  receive({1, 1}, 2);
  receive({1, 2}, 3);
  ASSERT_EQ(out.size(), 1u);
  ArdpHeader h = HeaderOf(out[0]);
  EXPECT_EQ(h.packetSeq, 0);
  EXPECT_EQ(h.totalPackets, 0);
  EXPECT_EQ(h.backoff, 7);
  EXPECT_EQ(h.connectionId, 3);
  // The queue: two more addresses fill it to three, the fourth query is told to back off.
  out.clear();
  receive({2, 1}, 1);
  EXPECT_TRUE(out.empty());
  receive({3, 1}, 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(HeaderOf(out[0]).backoff, 7);
  out.clear();
  while (limited.HasQueued()) limited.AnswerNext(now, out);
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(limited.counters().backoffs, 2u);
}

TEST_F(ArdpServerTest, IdleConnectionsAreForgotten) {
  service.reply = Lines(200);
  Send(RequestDatagram(1, 1, 1, 0, request));
  Send(RequestDatagram(2, 1, 0, 0, "part"));
  EXPECT_EQ(server.connectionCount(), 2u);
  EXPECT_GT(server.Expire(now), now);
  EXPECT_EQ(server.connectionCount(), 2u);
  EXPECT_EQ(server.Expire(now + limits.lingerMs), -1);
  EXPECT_EQ(server.connectionCount(), 0u);
}

}  // namespace
