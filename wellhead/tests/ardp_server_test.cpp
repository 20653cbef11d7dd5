#include "wellhead/ardp_server.h"

#include <gtest/gtest.h>

#include <map>

#include "protocol/ardp_header.h"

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
  return ArdpDatagram(RequestHeader(id, seq, total, acked), text);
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
  // Once the client holds everything nothing more is sent, for the request's copies either.
  EXPECT_EQ(send(RequestDatagram(3, 0, 0, 8, "")), S{});
  now += limits.repeatMs;
  EXPECT_EQ(send(RequestDatagram(3, 1, 1, 8, request)), S{});
  EXPECT_EQ(service.requests.size(), 1u);
}

TEST_F(ArdpServerTest, RequestSplitOverDatagramsIsGatheredInAnyOrder) {
  service.reply = "ok\n";
  EXPECT_TRUE(Send(RequestDatagram(9, 3, 3, 0, "three")).empty());
  EXPECT_TRUE(Send(RequestDatagram(9, 1, 0, 0, "one ")).empty());
  EXPECT_TRUE(Send(RequestDatagram(9, 1, 0, 0, "one ")).empty());  // a copy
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

// One IPv6 host owns a whole /64: its addresses share one address's connections and queue,
// and a neighbouring /64 has shares of its own. Replies go to the IPv6 address they came from.
TEST_F(ArdpServerTest, AnIpv6ClientIsCountedByItsSlash64) {
  limits.clientConnections = 2;
  limits.clientQueued = 2;
  ArdpServer limited{limits, service};
  service.reply = "ok\n";
  auto v6 = [](uint8_t subnet, uint8_t host) {
    std::array<uint8_t, 16> a{0xfd, 0, 0, 1, 0, 0, 0, subnet};
    a[15] = host;
    return Ipv6Endpoint(a, 4000);
  };
  std::vector<OutgoingDatagram> out;
  auto receive = [&](Endpoint from, uint16_t id) {
    std::string d = RequestDatagram(id, 1, 1, 0, request);
    limited.Receive(from, reinterpret_cast<const uint8_t*>(d.data()), d.size(), now, out);
  };
  receive(v6(1, 1), 1);
  receive(v6(1, 2), 2);
  EXPECT_TRUE(out.empty());
  receive(v6(1, 3), 3);  // a third address of the /64: its share is full
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(HeaderOf(out[0]).backoff, limits.backoffSeconds);
  EXPECT_EQ(out[0].to, v6(1, 3));
  out.clear();
  receive(v6(2, 1), 1);  // the next /64
  receive(v6(2, 2), 2);
  EXPECT_TRUE(out.empty());
  while (limited.HasQueued()) limited.AnswerNext(now, out);
  ASSERT_EQ(out.size(), 4u);
  std::vector<Endpoint> to;
  for (const auto& d : out) to.push_back(d.to);
  EXPECT_EQ(to, (std::vector<Endpoint>{v6(1, 1), v6(1, 2), v6(2, 1), v6(2, 2)}));
  EXPECT_EQ(limited.counters().backoffs, 1u);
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

// A query that waits in the queue longer than the linger time (a slow scan ahead of it) is
// still answered: waiting for its turn is not idleness.
TEST_F(ArdpServerTest, AQueryQueuedPastTheLingerTimeIsStillAnswered) {
  service.reply = "ok\n";
  std::string d = RequestDatagram(9, 1, 1, 0, request);
  std::vector<OutgoingDatagram> out;
  server.Receive({0x7f000001, 4000}, reinterpret_cast<const uint8_t*>(d.data()), d.size(), now, out);
  ASSERT_TRUE(server.HasQueued());
  now += limits.lingerMs + 1000;
  server.Expire(now);
  server.Tick(now, out);
  ASSERT_TRUE(server.HasQueued());
  server.AnswerNext(now, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(HeaderOf(out[0]).connectionId, 9);
  EXPECT_EQ(Text(out), "ok\n");
}

// Request datagrams bound to one request: a late copy of a part of a finished request is
// no new request, and another request on the same id starts afresh, whatever was gathered.
TEST_F(ArdpServerTest, FragmentsBelongToOneRequest) {
  service.reply = "ok\n";
  using S = std::vector<std::string>;
  ASSERT_TRUE(Send(RequestDatagram(4, 1, 0, 0, "old ")).empty());
  ASSERT_EQ(Send(RequestDatagram(4, 2, 2, 0, "query")).size(), 1u);
  Send(RequestDatagram(4, 0, 0, 1, ""));  // the client holds the reply
  // The late copy of part 2 is dropped, and does not join the next query on the id.
  now += 1000;
  EXPECT_TRUE(Send(RequestDatagram(4, 2, 2, 0, "query")).empty());
  auto out = Send(RequestDatagram(4, 1, 1, 0, "new"));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(service.requests, (S{"old query", "new"}));

  // While a request gathers, a part that disagrees with what it holds (another text at a
  // sequence number, another total, a number past the total) begins the next request.
  const struct {
    std::string first, second, rest;
  } cases[] = {
      {RequestDatagram(5, 1, 0, 0, "stale "), RequestDatagram(5, 1, 0, 0, "fresh "),
       RequestDatagram(5, 2, 2, 0, "two")},
      {RequestDatagram(5, 2, 3, 0, "stale "), RequestDatagram(5, 2, 2, 0, "two"),
       RequestDatagram(5, 1, 0, 0, "fresh ")},
      {RequestDatagram(5, 1, 1, 0, "x") + "", RequestDatagram(5, 1, 0, 0, "fresh "),
       RequestDatagram(5, 2, 2, 0, "two")},
  };
  for (const auto& c : cases) {
    service.requests.clear();
    now += 1000;
    SendTo(server, c.first, {0x7f000002, 4000});
    service.requests.clear();
    EXPECT_TRUE(SendTo(server, c.second, {0x7f000002, 4000}).empty());
    EXPECT_EQ(SendTo(server, c.rest, {0x7f000002, 4000}).size(), 1u);
    EXPECT_EQ(service.requests, S{"fresh two"});
  }
  ASSERT_TRUE(Send(RequestDatagram(6, 1, 2, 0, "part")).empty());
  ASSERT_TRUE(Send(RequestDatagram(6, 3, 0, 0, "past")).empty());
  EXPECT_EQ(Send(RequestDatagram(6, 2, 2, 0, "two")).size(), 0u);  // part 1 went with the other
}

// A request still gathering is forgotten the linger time after its first datagram: its
// own copies do not keep it.
TEST_F(ArdpServerTest, GatheringRequestIsNotKeptAliveByItsCopies) {
  std::string half = RequestDatagram(8, 1, 0, 0, "half");
  Send(half);
  for (int i = 0; i < 4; ++i) {
    now += limits.lingerMs / 4 - 1;
    Send(half);
    server.Expire(now);
  }
  now += 1000;
  server.Expire(now);
  EXPECT_EQ(server.connectionCount(), 0u);
}

// The connection table under a flood of first halves from many addresses: room is made by
// forgetting the oldest, so that another client's query is answered; one address beyond its
// share loses its own oldest; queries in the queue are never forgotten.
TEST_F(ArdpServerTest, TableFullOfGatheringRequestsMakesRoom) {
  limits.maxConnections = 64;
  limits.clientConnections = 4;
  ArdpServer table{limits, service};
  service.reply = "ok\n";
  for (uint32_t a = 0; a < 16; ++a) {
    for (uint16_t id = 1; id <= 4; ++id) SendTo(table, RequestDatagram(id, 1, 2, 0, "x"), {0x0a000000 + a, 9});
  }
  EXPECT_EQ(table.connectionCount(), 64u);
  auto out = SendTo(table, RequestDatagram(1, 1, 1, 0, request), {0xc0000201, 4000});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(HeaderOf(out[0]).packetSeq, 0);  // the reply, not a backoff
  EXPECT_EQ(table.counters().backoffs, 0u);
  // The first address's oldest gathering connection was the one forgotten: id 2 still
  // completes, id 1 starts afresh (it cannot complete).
  EXPECT_EQ(SendTo(table, RequestDatagram(2, 2, 2, 0, "y"), {0x0a000000, 9}).size(), 1u);
  EXPECT_TRUE(SendTo(table, RequestDatagram(1, 2, 2, 0, "y"), {0x0a000000, 9}).empty());

  // One address at its share: a fifth connection forgets that address's oldest.
  for (uint16_t id = 10; id < 20; ++id) SendTo(table, RequestDatagram(id, 1, 2, 0, "x"), {0x0b000001, 9});
  EXPECT_EQ(SendTo(table, RequestDatagram(19, 2, 2, 0, "y"), {0x0b000001, 9}).size(), 1u);
  EXPECT_TRUE(SendTo(table, RequestDatagram(15, 2, 2, 0, "y"), {0x0b000001, 9}).empty());

  // Waiting queries stay however many new connections come.
  std::vector<OutgoingDatagram> queued;
  std::size_t answered = table.counters().answered;
  for (uint16_t id = 30; id < 50; ++id) {
    std::string d = RequestDatagram(id, 1, id < 34 ? 1 : 2, 0, request);
    table.Receive({0x0c000001, 9}, reinterpret_cast<const uint8_t*>(d.data()), d.size(), now, queued);
  }
  while (table.HasQueued()) table.AnswerNext(now, queued);
  EXPECT_EQ(table.counters().answered - answered, 4u);

  // A share of one: each new connection takes the place of the one before.
  limits.clientConnections = 1;
  ArdpServer single{limits, service};
  for (uint16_t id = 1; id <= 3; ++id) {
    EXPECT_TRUE(SendTo(single, RequestDatagram(id, 1, 2, 0, "x"), {0x0d000001, 9}).empty());
    EXPECT_EQ(single.connectionCount(), 1u);
  }
  EXPECT_EQ(SendTo(single, RequestDatagram(3, 2, 2, 0, "y"), {0x0d000001, 9}).size(), 1u);
}

// A reply the server forgot half-sent (linger or eviction): the client's retransmission,
// which says it holds the first datagrams, gets the rest of the same reply, cut the same
// way although the server received the request a different number of times.
TEST_F(ArdpServerTest, RetransmissionAfterTheConnectionWasForgottenGetsTheRestOfTheSameReply) {
  service.reply = Lines(200);
  limits.window = 3;
  for (bool evicted : {false, true}) {
    limits.maxConnections = evicted ? 1 : 16;
    FixedService fixed;
    fixed.reply = service.reply;
    ArdpServer forgetful{limits, fixed};
    std::map<uint16_t, std::string> held;  // what the client keeps: the first copy of each
    auto keep = [&](const std::vector<OutgoingDatagram>& out) {
      for (const auto& d : out) held.emplace(HeaderOf(d).packetSeq, d.bytes.substr(HeaderOf(d).headerLength));
    };
    std::string first = RequestDatagram(7, 1, 1, 0, request);
    // Three copies before the answer: more bytes received than in one.
    std::vector<OutgoingDatagram> out;
    for (int i = 0; i < 3; ++i)
      forgetful.Receive({0x7f000001, 4000}, reinterpret_cast<const uint8_t*>(first.data()), first.size(), now, out);
    forgetful.AnswerNext(now, out);
    keep(out);
    now += 1000;
    keep(SendTo(forgetful, RequestDatagram(7, 1, 1, 1, request)));
    ASSERT_EQ(held.size(), 4u);
    if (evicted) {
      SendTo(forgetful, RequestDatagram(1, 1, 2, 0, "x"), {0x0a000001, 9});
    } else {
      now += limits.lingerMs;
      forgetful.Expire(now);
    }
    EXPECT_EQ(forgetful.connectionCount(), evicted ? 1u : 0u);
    // The client lost datagram 4; it holds 1 to 3.
    held.erase(4);
    uint16_t through = 3;
    for (int round = 0; round < 100 && held.size() < 8; ++round) {
      now += 5000;
      keep(SendTo(forgetful, RequestDatagram(7, 1, 1, through, request)));
      while (held.count(through + 1)) ++through;
    }
    std::string text;
    for (const auto& [seq, piece] : held) text += piece;
    EXPECT_EQ(held.size(), 8u) << evicted;
    EXPECT_EQ(text, service.reply) << evicted;
    EXPECT_EQ(fixed.requests.size(), 2u);
  }
}

// Blind acknowledgements from a forged source: whatever the acknowledgements say, the
// victim's /24 gets no more than the destination rate (one second's worth at once, then the
// rate), another /24 has its own, and the total rate bounds them all.
TEST_F(ArdpServerTest, BytesToADestinationStayWithinItsRate) {
  limits.destinationRate = 20000;
  limits.totalRate = 50000;
  limits.window = 1000;
  ArdpServer limited{limits, service};
  service.reply = Lines(4000);  // 200 000 bytes
  struct Flow {
    Endpoint victim;
    uint16_t id;
    uint64_t bytes = 0;
  };
  std::vector<Flow> flows = {{{0xc6336401, 53}, 1}, {{0xc63364fe, 53}, 2}, {{0xcb007101, 53}, 3}};
  auto count = [&](const std::vector<OutgoingDatagram>& out) {
    for (const auto& d : out)
      for (Flow& f : flows)
        if (d.to == f.victim) f.bytes += d.bytes.size();
  };
  for (Flow& f : flows) count(SendTo(limited, RequestDatagram(f.id, 1, 1, 0, request), f.victim));
  const int64_t start = now;
  // 10 s of acknowledgements 1, 33, 65, ... every 10 ms, each flow.
  for (int step = 1; step <= 1000; ++step) {
    now += 10;
    for (Flow& f : flows) {
      std::vector<OutgoingDatagram> out;
      std::string ack = RequestDatagram(f.id, 0, 0, uint16_t(1 + 32 * (step % 4)), "");
      limited.Receive(f.victim, reinterpret_cast<const uint8_t*>(ack.data()), ack.size(), now, out);
      count(out);
    }
    std::vector<OutgoingDatagram> out;
    limited.Tick(now, out);
    count(out);
  }
  double seconds = double(now - start) / 1000;
  // Flows 0 and 1 share 198.51.100.0/24.
  EXPECT_LE(flows[0].bytes + flows[1].bytes, 20000 * (seconds + 1));
  EXPECT_GE(flows[0].bytes + flows[1].bytes, 20000 * (seconds - 1));
  EXPECT_LE(flows[2].bytes, 20000 * (seconds + 1));
  EXPECT_GE(flows[2].bytes, 20000 * (seconds - 1));
  limits.destinationRate = 40000;
  limits.totalRate = 20000;
  ArdpServer total{limits, service};
  for (Flow& f : flows) f.bytes = 0;
  // The total rate: two /24s together get what one would alone.
  for (std::size_t i : {0, 2}) {
    for (int step = 0; step < 500; ++step) {
      std::vector<OutgoingDatagram> out;
      std::string d = step == 0 ? RequestDatagram(flows[i].id, 1, 1, 0, request)
                                : RequestDatagram(flows[i].id, 0, 0, 1, "");
      total.Receive(flows[i].victim, reinterpret_cast<const uint8_t*>(d.data()), d.size(), now + step * 10, out);
      while (total.HasQueued()) total.AnswerNext(now, out);
      total.Tick(now + step * 10, out);
      count(out);
    }
  }
  EXPECT_LE(flows[0].bytes + flows[2].bytes, 20000 * (5 + 1));
}

// A client that acknowledges as it should gets its whole reply at the destination rate:
// what the rate holds back goes out from Tick, which says when it is next due.
TEST_F(ArdpServerTest, HeldBackDatagramsFollowAtTheRate) {
  limits.destinationRate = 30000;
  ArdpServer paced{limits, service};
  service.reply = Lines(2000);  // 100 000 bytes, 69 datagrams
  std::map<uint16_t, std::string> held;
  uint16_t total = 0, through = 0;
  auto keep = [&](const std::vector<OutgoingDatagram>& out) {
    for (const auto& d : out) {
      ArdpHeader h = HeaderOf(d);
      total = h.totalPackets;
      held.emplace(h.packetSeq, d.bytes.substr(h.headerLength));
    }
    while (held.count(through + 1)) ++through;
  };
  keep(SendTo(paced, RequestDatagram(9, 1, 1, 0, request)));
  keep(SendTo(paced, RequestDatagram(9, 0, 0, 1, "")));
  EXPECT_LT(held.size(), 25u);  // one second's worth at once
  const int64_t start = now;
  while (through < total && now - start < 20000) {
    std::vector<OutgoingDatagram> out;
    int64_t wake = paced.Tick(now, out);
    ASSERT_GT(wake, now);
    keep(out);
    if (!out.empty()) keep(SendTo(paced, RequestDatagram(9, 0, 0, through, "")));
    now = wake;
  }
  EXPECT_EQ(through, total);
  std::string text;
  for (const auto& [seq, piece] : held) text += piece;
  EXPECT_EQ(text, service.reply);
  // 100 000 bytes at 30 000 a second after the first 30 000: between 2 and 3 seconds.
  EXPECT_GE(now - start, 2000);
  EXPECT_LE(now - start, 3000);
  EXPECT_GT(paced.counters().held, 0u);
}

}  // namespace
