// The transaction driven through whole exchanges with the scripted peer.
#include "archie/ardp_transaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archie/archie_query.h"
#include "archie/tests/ardp_peer_fixture.h"
#include "platform/wait/wait.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* const kEntryA = "a.b.c /pub/x.tar 1234 -rw-r--r-- 199305121430";

// Members are destroyed in reverse order: the link goes before the transaction it was given by
// reference, then the peer is stopped, and the clock goes last.
class ArdpTransactionTest : public ::testing::Test {
 protected:
  // Starts the peer with these options and a transaction on a socket to it.
  void Start(const std::vector<std::string>& options) {
    // Start may be called again within a test: the peer and the link are replaced, while tx stays
    // the same object and is initialised anew.
    peer = std::make_unique<ArdpPeer>(options);
    ASSERT_TRUE(peer->Started());
    query = std::make_unique<QueryLink>(tx, peer->Port());
    ASSERT_TRUE(query->Open());
    tx.Init();
  }

  // Usable only after Start, which creates query.
  ArdpLink& link() { return query->link; }

  // The request datagram the peer got, or an empty one.
  Bytes Request(int timeoutMs = 5000) { return peer->NextRequest(timeoutMs).value_or(Bytes{}); }

  // Sequence numbers in list order, so one comparison shows which packets were kept, that none is
  // there twice, and that they are sorted.
  std::vector<uint16_t> ReplySeqs() {
    std::vector<uint16_t> seqs;
    for (std::size_t i = 0; i < tx.replies.Count(); ++i) seqs.push_back(tx.replies.At(i).seq);
    return seqs;
  }

  timing::FakeClock clock;
  std::unique_ptr<ArdpPeer> peer;
  ArdpTransaction tx;
  std::unique_ptr<QueryLink> query;
};

// Three reply datagrams of one entry each.
const std::vector<std::string> kThreeDatagrams = {"--generate", "3", "--packet-text", "400"};

// Takes its arguments by value, so a shared list such as kThreeDatagrams is not changed.
std::vector<std::string> With(std::vector<std::string> options, std::vector<std::string> more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

TEST_F(ArdpTransactionTest, FirstPollSendsTheRequestInOneDatagram) {
  Start({"--silent"});
  BuildArchieRequest(tx, "abc", true);
  EXPECT_EQ(link().PollTransaction(), "query");

  std::string text =
      "VERSION 1\nAUTHENTICATOR UNAUTHENTICATED nobody\n"
      "DIRECTORY ASCII ARCHIE/MATCH(100,0,=)/abc\nLIST ATTRIBUTES COMPONENTS\n";
  // The id is the low 16 bits of the clock, which stands still here and so still shows the value
  // the request was given.
  uint16_t id = uint16_t(clock.NowMs());
  // Header length 9, then two bytes each, high byte first: connection id, packet 1, total 1,
  // received through 0.
  Bytes expected = {9, uint8_t(id >> 8), uint8_t(id), 0, 1, 0, 1, 0, 0};
  expected.insert(expected.end(), text.begin(), text.end());
  EXPECT_EQ(Request(), expected);
  EXPECT_EQ(tx.connectionId, id);
}

TEST_F(ArdpTransactionTest, WithoutAnswerResendsAfter5Then10Then20Seconds) {
  Start({"--silent"});
  BuildArchieRequest(tx, "abc", false);
  ASSERT_EQ(link().PollTransaction(), "query");
  Bytes first = Request();
  ASSERT_FALSE(first.empty());

  for (int interval : {5000, 10000, 20000}) {
    SCOPED_TRACE(interval);
    // One millisecond before the deadline neither the poll nor the timer's check may send; the
    // next millisecond makes the request due.
    clock.AdvanceMs(interval - 1);
    EXPECT_EQ(link().PollTransaction(), "");
    EXPECT_FALSE(link().CheckRetransmit());
    clock.AdvanceMs(1);
    EXPECT_EQ(link().PollTransaction(), "query");
    EXPECT_EQ(Request(), first);  // the same request, acknowledging nothing
  }
  // A send sets the deadline from the current interval and then doubles the interval. Four sends,
  // the first and three more, took it from 5 to 10, 20, 40 and 80, so it is already the wait that
  // will follow the next send.
  EXPECT_EQ(tx.timeoutSeconds, 80);
  EXPECT_FALSE(peer->NextRequest(100).has_value());
}

TEST_F(ArdpTransactionTest, IntervalStopsDoublingAtItsLargestValue) {
  Start({"--silent"});
  BuildArchieRequest(tx, "abc", false);
  std::vector<uint16_t> seen;
  for (int i = 0; i < 16; ++i) {
    // The first pass does the initial send: a request that has not gone out yet counts as due.
    ASSERT_TRUE(link().CheckRetransmit());
    seen.push_back(tx.timeoutSeconds);
    // Moves exactly to the deadline, so that the next pass is due however long the interval has
    // grown.
    clock.AdvanceMs(int32_t(tx.deadline - clock.NowMs()));
  }
  // seen[i] is 5 * 2^(i+1) while it doubles, which gives 40960 for i = 12. Another doubling would
  // be 81920, more than 16 bits hold, so the value must stay where it is.
  EXPECT_EQ(seen[12], 40960);
  EXPECT_EQ(seen[13], 40960);
  EXPECT_EQ(seen[15], 40960);
}

// Sending lets window messages run, and with them the retransmission timer.
TEST_F(ArdpTransactionTest, TimerTickDuringTheSendDoesNotSendAgain) {
  Start({"--silent"});
  BuildArchieRequest(tx, "abc", false);
  int nested = 0, nestedSent = 0;
  // Calls back into the link while its send is still running, as a window timer would.
  int pump = idle::AddPump([&] {
    ++nested;
    if (link().CheckRetransmit()) ++nestedSent;
  });
  EXPECT_TRUE(link().CheckRetransmit());
  // The pump refers to locals of this test, so it must not outlive them.
  idle::RemovePump(pump);
  // Without this check a pump that never ran would make the zero below meaningless.
  EXPECT_GT(nested, 0);
  EXPECT_EQ(nestedSent, 0);
  // One doubling from 5 to 10, and a deadline still set from the 5: the nested calls did not count
  // as sends.
  EXPECT_EQ(tx.timeoutSeconds, 10);
  EXPECT_EQ(tx.deadline, clock.NowMs() + 5000);
  EXPECT_TRUE(peer->NextRequest().has_value());
  EXPECT_FALSE(peer->NextRequest(200).has_value());
}

TEST_F(ArdpTransactionTest, ReorderedReplyIsCompleteAfterItsLastDatagram) {
  Start(With(kThreeDatagrams, {"--order", "3,1,2"}));
  BuildArchieRequest(tx, "abc", false);
  ASSERT_EQ(link().PollTransaction(), "query");
  // The steps below expect a datagram at each read, so the whole answer has to be sent before the
  // first one.
  ASSERT_TRUE(peer->NextAnswer().has_value());

  std::vector<std::pair<Text, uint16_t>> steps;
  std::vector<bool> completes;
  for (int i = 0; i < 3; ++i) {
    Text status = link().ReceiveStep();
    steps.push_back({status, tx.request.header.receivedThrough});
    completes.push_back(tx.complete);
  }
  // receivedThrough covers only an unbroken run from 1. Packet 3 leaves it at 0, packet 1 makes it
  // 1, and packet 2 closes the gap, so it goes from 1 to 3 at once and the reply is complete.
  EXPECT_EQ(steps, (std::vector<std::pair<Text, uint16_t>>{
                       {"3 timeout 10", 0}, {"1 timeout 10", 1}, {"2 timeout 10", 3}}));
  EXPECT_EQ(completes, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(ReplySeqs(), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(tx.expectedTotal, 3);
  EXPECT_EQ(link().ReceiveStep(), "");
}

TEST_F(ArdpTransactionTest, LostDatagramIsAskedForAgainThroughTheAcknowledgement) {
  Start(With(kThreeDatagrams, {"--drop", "2"}));
  BuildArchieRequest(tx, "abc", false);
  EXPECT_EQ(ExchangeOnce(link(), *peer), (std::vector<Text>{"1 timeout 10", "3 timeout 10"}));
  EXPECT_FALSE(tx.complete);
  EXPECT_EQ(tx.request.header.receivedThrough, 1);
  // Takes the first request off the peer's queue, so that the Request() below returns the resent
  // one.
  Request();

  // Each datagram read moved the deadline on by the current interval.
  clock.AdvanceMs(9999);
  EXPECT_EQ(link().PollTransaction(), "");
  clock.AdvanceMs(1);
  EXPECT_EQ(link().PollTransaction(), "query");
  Bytes resent = Request();
  ASSERT_GE(resent.size(), 9u);
  EXPECT_EQ(resent[7] << 8 | resent[8], 1);  // received through 1

  ASSERT_EQ(peer->NextAnswer(), 2);  // the peer resends 2 and 3
  // The resend doubled the interval from 10 to 20, which the status texts now show. Packet 3
  // arrives for the second time: it is reported again but stored once.
  EXPECT_EQ(ReadWaiting(link()), (std::vector<Text>{"2 timeout 20", "3 timeout 20"}));
  EXPECT_TRUE(tx.complete);
  EXPECT_EQ(ReplySeqs(), (std::vector<uint16_t>{1, 2, 3}));
}

TEST_F(ArdpTransactionTest, ReplyToTheResentRequestCompletesTheQuery) {
  Start(With(kThreeDatagrams, {"--ignore", "1"}));
  BuildArchieRequest(tx, "abc", false);
  ASSERT_EQ(link().PollTransaction(), "query");
  ASSERT_FALSE(Request().empty());
  clock.AdvanceMs(5000);
  // The first poll inside ExchangeOnce is the resend here. It returns "query" only because the 5
  // seconds have passed, and it raises the interval to 20.
  EXPECT_EQ(ExchangeOnce(link(), *peer),
            (std::vector<Text>{"1 timeout 20", "2 timeout 20", "3 timeout 20"}));
  EXPECT_TRUE(tx.complete);
}

TEST_F(ArdpTransactionTest, DuplicateIsDroppedButStillReported) {
  Start(With(kThreeDatagrams, {"--duplicate", "2"}));
  BuildArchieRequest(tx, "abc", false);
  std::vector<Text> statuses = ExchangeOnce(link(), *peer);
  // Three datagrams and one copy. A status text says that a datagram was read, not that it was
  // kept.
  ASSERT_EQ(statuses.size(), 4u);
  EXPECT_EQ(statuses[3], "2 timeout 10");
  EXPECT_EQ(ReplySeqs(), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_TRUE(tx.complete);
}

TEST_F(ArdpTransactionTest, BackoffSetsTheIntervalAndTheNextDeadline) {
  // Dropping packet 3 leaves the reply incomplete, so the query is still waiting when its deadline
  // comes.
  Start(With(kThreeDatagrams, {"--backoff", "30", "--drop", "3"}));
  BuildArchieRequest(tx, "abc", false);
  EXPECT_EQ(ExchangeOnce(link(), *peer), (std::vector<Text>{"1 timeout 30", "2 timeout 30"}));
  EXPECT_EQ(tx.timeoutSeconds, 30);
  EXPECT_EQ(tx.deadline, clock.NowMs() + 30000);
  clock.AdvanceMs(29999);
  EXPECT_FALSE(link().CheckRetransmit());
  clock.AdvanceMs(1);
  EXPECT_TRUE(link().CheckRetransmit());
  // The 30 seconds asked for by the peer replaced the 10, and the resend doubles from there.
  EXPECT_EQ(tx.timeoutSeconds, 60);
}

TEST_F(ArdpTransactionTest, HeaderlessReplyIsPacketZeroAndCompleteAtOnce) {
  Start({"--entry", kEntryA, "--headerless"});
  BuildArchieRequest(tx, "abc", false);
  EXPECT_EQ(ExchangeOnce(link(), *peer), (std::vector<Text>{"0 timeout 10"}));
  EXPECT_EQ(ReplySeqs(), (std::vector<uint16_t>{0}));
  // Packet 0 is not part of the run that starts at 1, so there is nothing to acknowledge.
  EXPECT_EQ(tx.request.header.receivedThrough, 0);
  EXPECT_TRUE(tx.complete);
}

TEST_F(ArdpTransactionTest, ForeignAndSequenceZeroDatagramsAreDropped) {
  Start(With(kThreeDatagrams, {"--foreign", "100", "--zero-seq"}));
  BuildArchieRequest(tx, "abc", false);
  std::vector<Text> statuses = ExchangeOnce(link(), *peer);
  // 100 foreign datagrams, one with sequence 0 and the three real ones: those that are dropped
  // give a status text too.
  EXPECT_EQ(statuses.size(), 104u);
  EXPECT_EQ(statuses.front(), "0 timeout 10");
  EXPECT_EQ(ReplySeqs(), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_TRUE(tx.complete);
}

TEST_F(ArdpTransactionTest, QueryWithConnectionIdZeroAdoptsTheServersId) {
  // The connection id is taken from the clock, so the clock has to be set before the transaction
  // is.
  clock.SetMs(0x30000);  // low 16 bits 0
  Start(With(kThreeDatagrams, {"--connection-id", "4242"}));
  BuildArchieRequest(tx, "abc", false);
  ASSERT_EQ(tx.connectionId, 0);
  ExchangeOnce(link(), *peer);
  EXPECT_EQ(tx.connectionId, 4242);
  EXPECT_TRUE(tx.complete);
}

TEST_F(ArdpTransactionTest, RepliesWithConnectionIdZeroCountAsOurs) {
  Start(With(kThreeDatagrams, {"--connection-id", "zero"}));
  BuildArchieRequest(tx, "abc", false);
  ExchangeOnce(link(), *peer);
  // A reply with id 0 matches the query but does not replace the query's own id.
  EXPECT_NE(tx.connectionId, 0);
  EXPECT_TRUE(tx.complete);
}

TEST_F(ArdpTransactionTest, WithoutAnnouncedTotalTheFirstOutOfOrderDatagramCompletes) {
  Start(With(kThreeDatagrams, {"--total", "last", "--order", "2,1,3"}));
  BuildArchieRequest(tx, "abc", false);
  ASSERT_EQ(link().PollTransaction(), "query");
  ASSERT_TRUE(peer->NextAnswer().has_value());
  EXPECT_EQ(link().ReceiveStep(), "2 timeout 10");
  // Packet 2 came first and stated no total, so its being out of order is enough to complete the
  // reply, with packets 1 and 3 still unread.
  EXPECT_EQ(tx.expectedTotal, 0);
  EXPECT_TRUE(tx.complete);
}

TEST_F(ArdpTransactionTest, DoneFreesBothLists) {
  Start(kThreeDatagrams);
  BuildArchieRequest(tx, "abc", false);
  ExchangeOnce(link(), *peer);
  tx.Done();
  EXPECT_TRUE(tx.replies.Empty());
  EXPECT_TRUE(tx.request.Empty());
}

// Hostile datagrams: each is read without harm, and the query still completes
// with the peer's real reply after them.
TEST_F(ArdpTransactionTest, BadDatagramsNeitherCrashNorStopTheQuery) {
  struct Case {
    const char* name;
    std::string hex;  // sent before the reply
    bool counted;     // read as a datagram (a status text)
  };
  // 1473 bytes at two hex digits each, one byte more than the largest datagram in the last case,
  // which is 10 + 1462 = 1472.
  const std::string big(1473 * 2, 'a');
  const std::vector<Case> cases = {
      {"header length 19, datagram of 3 bytes", "130001", true},
      {"header length 5, datagram of 4 bytes", "050000", true},
      {"header length 1", "01", true},
      {"sequence 65535 of another total", "090000ffff0009000000", true},
      {"longer than the largest datagram", big, false},
      {"largest datagram, another connection", "09000100010003000000" + std::string(1462 * 2, 'b'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new peer and socket but shares tx, whose lists Done() empties at the end of
    // the pass.
    Start(With(kThreeDatagrams, {"--raw", c.hex}));
    BuildArchieRequest(tx, "abc", false);
    std::vector<Text> statuses = ExchangeOnce(link(), *peer);
    // The peer's three datagrams, and the raw one where it is read. The overlong one reads as
    // empty, which ReadWaiting passes over.
    EXPECT_EQ(statuses.size(), c.counted ? 4u : 3u);
    EXPECT_TRUE(tx.complete);
    tx.Done();
  }
}

TEST_F(ArdpTransactionTest, TotalsThatChangeTakeTheLastOneRead) {
  // A stray header announces 9 packets; the real reply then says 3.
  Start(With(kThreeDatagrams, {"--raw", "0900000005000900000000"}));
  BuildArchieRequest(tx, "abc", false);
  ExchangeOnce(link(), *peer);
  EXPECT_EQ(tx.expectedTotal, 3);
  // The stray packet 5 has connection id 0, so it is taken as the query's and stays in the list.
  // Once the total is 3, packets 1 to 3 complete the reply although 5 lies beyond it.
  EXPECT_EQ(ReplySeqs(), (std::vector<uint16_t>{1, 2, 3, 5}));
  EXPECT_TRUE(tx.complete);
}

TEST_F(ArdpTransactionTest, EmptyDatagramIsATextlessPacketZero) {
  // No byte 0, so no header: packet 0, and with no total announced yet the
  // reply counts as complete.
  Start({"--raw", "", "--entry", kEntryA});
  BuildArchieRequest(tx, "abc", false);
  ASSERT_EQ(link().PollTransaction(), "query");
  ASSERT_TRUE(peer->NextAnswer().has_value());
  EXPECT_EQ(link().ReceiveStep(), "0 timeout 10");
  ASSERT_EQ(ReplySeqs(), (std::vector<uint16_t>{0}));
  EXPECT_EQ(tx.replies.At(0).length, 0);
  EXPECT_TRUE(tx.complete);
}

// What one reply may hold: a stated total past it, or distinct datagrams past it, end the
// query as failed and free what it held; a reply of as many datagrams as it allows completes.
TEST(ArdpReplyBoundTest, ReplyPastWhatOneMayHoldFailsTheQuery) {
  const std::size_t most = kArdpReplyMostDatagrams;
  const struct {
    const char* name;
    std::size_t datagrams;  // sent 1, 2, ... with connection id 0 (the query's)
    uint16_t total;         // stated in each
    bool failed;
  } cases[] = {
      {"total 65535", 1, 65535, true},
      {"total one past", 1, uint16_t(most + 1), true},
      {"no total, one datagram past", most + 1, 0, true},
      {"as many as allowed", most, uint16_t(most), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    timing::FakeClock clock;
    ArdpTransaction tx;
    tx.Init();
    for (std::size_t seq = 1; seq <= c.datagrams; ++seq) {
      // Header length 9, connection id 0, the sequence number, the stated total and received
      // through 0, high bytes first, then one byte of text.
      const uint8_t datagram[] = {9, 0, 0, uint8_t(seq >> 8), uint8_t(seq),
                                  uint8_t(c.total >> 8), uint8_t(c.total), 0, 0, 'x'};
      // The datagram that makes the query fail still gives a status text, so failure has to be
      // read from tx.failed.
      ASSERT_FALSE(tx.ReceiveStep(datagram, sizeof datagram).empty());
    }
    EXPECT_EQ(tx.failed, c.failed);
    // Each case ends one way or the other; none may be left waiting.
    EXPECT_EQ(tx.complete, !c.failed);
    EXPECT_LE(tx.replies.Count(), most);
    if (c.failed) {
      // A failed query keeps nothing of what comes after.
      EXPECT_EQ(tx.replies.Count(), 0u);
      // Packet 1 of 1, which would complete a new query by itself.
      const uint8_t first[] = {9, 0, 0, 0, 1, 0, 1, 0, 0, 'x'};
      EXPECT_FALSE(tx.ReceiveStep(first, sizeof first).empty());
      EXPECT_EQ(tx.replies.Count(), 0u);
      EXPECT_FALSE(tx.complete);
    }
    tx.Done();
  }
}

// Distinct sequence numbers, connection id 0 (taken as the query's), no total: each is
// accepted and kept up to what one reply may hold. Sent highest first, so that every one
// goes in at the front (what a list walked on each insert would pay most for: the time is
// bench/archie_engine's to show, not a test's).
TEST(ArdpFloodTest, AReplysMostDatagramsInReverseAreAllKept) {
  constexpr uint16_t kFlood = uint16_t(kArdpReplyMostDatagrams);
  timing::FakeClock clock;
  ArdpTransaction tx;
  tx.Init();

  std::size_t read = 0;
  for (uint16_t seq = kFlood; seq > 0; --seq) {
    // A bare header: the packets are stored although they carry no text.
    const uint8_t datagram[] = {9, 0, 0, uint8_t(seq >> 8), uint8_t(seq), 0, 0, 0, 0};
    if (!tx.ReceiveStep(datagram, sizeof datagram).empty()) ++read;
  }
  ASSERT_EQ(read, kFlood);
  EXPECT_EQ(tx.replies.Count(), kFlood);
  // Only packet 1, read last, starts the run, so this has to go from 0 across all the stored
  // packets in a single step.
  EXPECT_EQ(tx.request.header.receivedThrough, kFlood);
  EXPECT_EQ(tx.expectedTotal, 0);
  // An unbroken run without a stated total does not count as complete, unlike the lone packet 2 of
  // the test without an announced total.
  EXPECT_FALSE(tx.complete);
  EXPECT_FALSE(tx.failed);
  tx.Done();
}

}  // namespace
