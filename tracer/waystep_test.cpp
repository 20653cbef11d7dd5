/*
 * Runs the whole tracer on a scripted console and a scripted network, then compares the rows it
 * wrote, the probes it sent and the sockets left open. A test fills a Trace with replies and keys
 * first and calls Run last, because Run returns only when the trace is over. Replies are tied to a
 * send by its number, counted from 1 across the hops, with a delay in ticks; queued messages
 * belong to no send and are there from the start. One tick prints as 55 ms.
 */
#include "tracer/waystep.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "netlib/address.h"
#include "netlib/net_address.h"
#include "netlib/settings.h"
#include "netlib/testing/fake_datagram_net.h"
#include "netlib/testing/icmp_replies.h"
#include "netlib/testing/ipv6_from_text.h"
#include "platform/console/testing/scripted_console.h"
#include "platform/process/exit_report.h"

namespace {

using Lines = std::vector<std::string>;

const IpAddress kR1 = TextToAddress("10.0.1.1"), kR2 = TextToAddress("10.0.2.1"),
                kR2b = TextToAddress("10.0.9.1"), kDest = TextToAddress("10.0.3.3"),
                kStranger = TextToAddress("192.0.2.7");

// Hop lines as stream mode shows them (trailing blanks dropped).
const std::string kR1Line = " 1. 10.0.1.1       r1.test                       ";
const std::string kR2Line = " 2. 10.0.2.1       ";
// The hop number is part of the text, so tests that reach the destination at another hop spell the
// row out.
const std::string kDestAt3 = " 3. 10.0.3.3       dest.test                     ";
const std::string kPortUnreachable = "Waystep finished - Port unreachable";

// One run of the program on a scripted console and network.
struct Trace {
  // The second router, its alternate and the stranger stay unnamed, which gives rows both with and
  // without a name column.
  Trace() {
    net.hosts["dest.test"] = kDest;
    net.names[kR1] = "r1.test";
    net.names[kDest] = "dest.test";
  }

  int Run(const std::vector<std::string>& params) {
    // Has to come before RunWaystep, which takes its parameters from the recorded command line and
    // not from arguments.
    SetCommandLine(params);
    return RunWaystep(crt, net, state);
  }

  // The rows written after the banner.
  Lines Rows() {
    Lines rows;
    std::string text = crt.Transcript();
    // The search starts behind the first newline, which ends the banner; the "Host : " prompt,
    // when there is one, is therefore the first row.
    size_t start = text.find('\n') + 1, end;
    // A row counts once its newline is written. Empty rows are kept, such as the one before the
    // closing words.
    while ((end = text.find('\n', start)) != std::string::npos) {
      rows.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return rows;
  }

  console::ScriptedConsole crt;
  // The same options main gives the live network, so deadlines count in PC timer ticks here too.
  FakeDatagramNet net{kWaystepNetOptions};
  TracerState state;
};

// Puts the two start-up rows in front, so hop 1 is at index 2 of the result. The text fits the
// IPv4 destination only; IPv6 tests write their own.
Lines Trying(Lines more) {
  Lines lines = {"attached", "Trying 10.0.3.3"};
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

TEST(Waystep, UdpProbesClimbHopByHopToThePortUnreachable) {
  Trace t;
  t.net.AnswerSend(1, 0, {TimeExceeded(), kR1});
  t.net.AnswerSend(2, 1, {TimeExceeded(), kR2});
  // Three ticks are 3 x 1000 / 18.2 = 164.8, printed as 165 ms, and well inside the 36-tick wait
  // of 2 seconds.
  t.net.AnswerSend(3, 3, {Unreachable(3), kDest});
  EXPECT_EQ(t.Run({"dest.test:80", "2"}), kExitTraced);

  EXPECT_EQ(t.Rows(), Trying({kR1Line + "(0 ms)", kR2Line + "(55 ms)", kDestAt3 + "(165 ms)", "",
                              kPortUnreachable}));
  // An ASSERT, because the loop below indexes three sends and must not run past the end.
  ASSERT_EQ(t.net.sent.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t.net.sent[i].via, SentVia::Udp);
    EXPECT_EQ(t.net.sent[i].ttl, i + 1);
    EXPECT_EQ(t.net.sent[i].port, 33434 + i);  // the ":80" is ignored
    EXPECT_EQ(t.net.sent[i].to, kDest);
    // The UDP probe carries the first byte of the answer buffer, which was set to the no-message
    // mark 255 just before the send.
    EXPECT_EQ(t.net.sent[i].payload, std::vector<uint8_t>{255});
  }
  EXPECT_FALSE(t.crt.BreakEnabled());
  EXPECT_EQ(t.net.openSockets, 0);
  EXPECT_TRUE(t.net.sessionEnded);
}

TEST(Waystep, ProbesOfOneHopShareALineAndAPort) {
  Trace t;
  // Probe 2 goes unanswered; probe 5 meets a second gateway, probe 6 the first again.
  t.net.AnswerSend(1, 0, {TimeExceeded(), kR1});
  // Send 2 has no reply and waits out its 18 ticks; this one comes after two ticks, so 110 ms.
  t.net.AnswerSend(3, 2, {TimeExceeded(), kR1});
  // With three probes per hop, sends 4 to 6 belong to hop 2.
  t.net.AnswerSend(4, 0, {TimeExceeded(), kR2});
  t.net.AnswerSend(5, 0, {TimeExceeded(), kR2b});
  // A gateway is compared with the last one printed, not with the whole hop, so the first gateway
  // coming back gets a third row.
  t.net.AnswerSend(6, 0, {TimeExceeded(), kR2});
  for (int probe = 7; probe <= 9; ++probe) t.net.AnswerSend(probe, 0, {Unreachable(3), kDest});
  t.Run({"10.0.3.3", "1", "3"});

  EXPECT_EQ(t.Rows(), Trying({kR1Line + "(0 ms) *** (110 ms)", kR2Line + "(0 ms)",
                              "    10.0.9.1       (0 ms)", "    10.0.2.1       (0 ms)",
                              kDestAt3 + "(0 ms) (0 ms) (0 ms)", "", kPortUnreachable}));
  ASSERT_EQ(t.net.sent.size(), 9u);
  // The port goes up once per hop, after its last probe: sends 0 to 2 use 33434, sends 3 to 5 use
  // 33435.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t.net.sent[i].port, 33434 + i / 3) << i;
}

TEST(Waystep, PreciseTimesFromTheMonotonicClock) {
  struct Case {
    std::vector<std::string> params;
    const char* modern;
    Lines rows;
  } cases[] = {
      {{"10.0.3.3", "1", "2", "-precise"}, nullptr,
       Trying({kR1Line + "(0.284 ms) (110.135 ms)", " 2. *** 10.0.3.3       dest.test                     (0.284 ms)", "",
               "Waystep finished"})},
      {{"10.0.3.3", "1", "2"}, "1",
       Trying({kR1Line + "(0.284 ms) (110.135 ms)", " 2. *** 10.0.3.3       dest.test                     (0.284 ms)", "",
               "Waystep finished"})},
      {{"10.0.3.3", "1", "2", "-precise=off"}, "1",
       Trying({kR1Line + "(0 ms) (110 ms)", " 2. *** 10.0.3.3       dest.test                     (0 ms)", "", "Waystep finished"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.params));
    Trace t;
    // The fake clock adds this much per reading, so an answer without delay shows 0.284 ms, and
    // one after two ticks 109.851 + 0.284 = 110.135 ms.
    t.net.nsPerReading = 284'000;  // between the probe's start and its end
    t.net.AnswerSend(1, 0, {TimeExceeded(), kR1});
    t.net.AnswerSend(2, 2, {TimeExceeded(), kR1});  // two ticks: 109.851 ms later
    t.net.AnswerSend(3, 0, {EchoReply(), kDest});  // no answer in UDP mode: "***"
    // A time exceeded from the destination ends the trace by its source address; as it is no
    // unreachable message, the closing words get no reason.
    t.net.AnswerSend(4, 0, {TimeExceeded(), kDest});
    // Set before Run, which reads the setting during start-up. MODERN=1 turns precise times on by
    // itself, and -precise=off on the command line overrules it.
    if (c.modern) setenv("MODERN", c.modern, 1);
    t.Run(c.params);
    // The environment belongs to the whole process, so the variable would otherwise leak into the
    // next case and later tests.
    unsetenv("MODERN");
    EXPECT_EQ(t.Rows(), c.rows);
  }
}

TEST(Waystep, AnUnansweredFirstProbeLeavesStarsBeforeTheAddress) {
  Trace t;
  // Probe 1 prints its stars before an address is known. The line's address is still empty then,
  // so probe 2 goes on in the same row instead of starting an indented one.
  t.net.AnswerSend(2, 0, {Unreachable(3), kDest});
  t.Run({"10.0.3.3", "1", "2"});
  EXPECT_EQ(t.Rows()[2], " 1. *** 10.0.3.3       dest.test                     (0 ms)");
}

TEST(Waystep, TheCodeTextComesFromTheLastProbeOfTheLastHop) {
  struct Case {
    const char* name;
    int lastCode;  // what probe 2 of the hop meets: -1 nothing, else an unreachable code
    const char* closing;
  } cases[] = {
      {"last probe unanswered", -1, "Waystep finished"},
      {"last probe host unreachable", 1, "Waystep finished - Host unreachable"},
      {"unknown code", 9, "Waystep finished"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trace t;
    t.net.AnswerSend(1, 0, {Unreachable(0), kR1});  // a router ends the trace ...
    // The closing words read the answer buffer after the hop, and each probe resets it before
    // sending. With no reply here, probe 1's code 0 is gone and no reason is printed; code 9 lies
    // beyond the six known texts.
    if (c.lastCode >= 0) t.net.AnswerSend(2, 0, {Unreachable(uint8_t(c.lastCode)), kR1});
    t.Run({"10.0.3.3", "1", "2"});
    // The end of the trace is checked between hops, not between probes.
    EXPECT_EQ(t.net.sent.size(), 2u);              // ... but the hop's probes all go out
    EXPECT_EQ(t.Rows().back(), c.closing);
  }
}

TEST(Waystep, PingModeEndsOnTheDestinationsEchoReply) {
  Trace t;
  t.net.AnswerSend(1, 0, {TimeExceeded(), kR1});
  t.net.AnswerSend(2, 0, {EchoReply(), kStranger});  // not the destination's: no answer
  t.net.AnswerSend(3, 1, {EchoReply(), kDest});
  // The stranger's reply is still read and ends probe 2's wait, so its stars come at once and not
  // after 18 ticks.
  t.Run({"10.0.3.3", "1", "-ping"});

  EXPECT_EQ(t.Rows(), Trying({kR1Line + "(0 ms)", " 2. ***", kDestAt3 + "(55 ms)", "",
                              "Waystep finished"}));
  ASSERT_EQ(t.net.sent.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t.net.sent[i].via, SentVia::EchoProbe);
    EXPECT_EQ(t.net.sent[i].ttl, i + 1);
    EXPECT_EQ(t.net.sent[i].to, kDest);
  }
}

TEST(Waystep, EchoRepliesAreNoAnswerInUdpMode) {
  Trace t;
  // The reply ends the wait but does not count without ping mode, so the trace goes on to hop 2
  // although the message came from the destination.
  t.net.AnswerSend(1, 0, {EchoReply(), kDest});
  t.net.AnswerSend(2, 0, {Unreachable(3), kDest});
  t.Run({"10.0.3.3", "1"});
  EXPECT_EQ(t.Rows(), Trying({" 1. ***", " 2. 10.0.3.3       dest.test                     (0 ms)",
                              "", kPortUnreachable}));
}

TEST(Waystep, NoidAndUnnamedAddressesSkipTheNameColumn) {
  for (bool noid : {true, false}) {
    Trace t;
    if (!noid) t.net.names.clear();
    t.net.AnswerSend(1, 0, {Unreachable(3), kDest});
    t.Run(noid ? std::vector<std::string>{"10.0.3.3", "1", "-noid"}
               : std::vector<std::string>{"10.0.3.3", "1"});
    EXPECT_EQ(t.Rows()[2], " 1. 10.0.3.3       (0 ms)");
    // With -noid the lookup is not even tried; an address without a name costs one lookup and then
    // prints like a -noid row.
    EXPECT_EQ(t.net.lookups, noid ? 0 : 1);
  }
}

TEST(Waystep, OneMessageIsReadPerProbeWhateverItIs) {
  Trace t;
  // Messages of other types, from strangers, cut short or oversized are read
  // one per probe without a wait; the real answers queue up behind them.
  std::vector<std::vector<uint8_t>> junk = {
      {5, 1, 0, 0, 10, 0, 0, 1},         // redirect
      {8, 0, 0, 0},                      // echo request, cut short
      {},                                // nothing after the IP header
      std::vector<uint8_t>(4000, 0xAB),  // more than the answer buffer holds
  };
  // Probes 1 to 4 use up these four messages. The replies to sends 1 and 2 wait behind them, so
  // they show up at hops 5 and 6.
  for (auto& m : junk) t.net.Queue({m, kStranger});
  t.net.AnswerSend(1, 0, {{11}, kR1});  // one byte, but time exceeded all the same
  t.net.AnswerSend(2, 0, {Unreachable(3), kDest});
  uint32_t start = t.net.now;
  t.Run({"10.0.3.3", "5"});

  EXPECT_EQ(t.Rows(), Trying({" 1. ***", " 2. ***", " 3. ***", " 4. ***",
                              " 5. 10.0.1.1       r1.test                       (0 ms)",
                              " 6. 10.0.3.3       dest.test                     (0 ms)", "",
                              kPortUnreachable}));
  // A single full wait of 5 seconds would take 91 ticks.
  EXPECT_LT(t.net.now - start, 10u) << "no probe waited";
}

TEST(Waystep, ErrorsAboutOtherDestinationsAreDroppedWhileTheWaitGoesOn) {
  // The resolver's own failed lookups come back as port unreachable from the
  // local host; only errors about datagrams to the destination (or too short
  // to tell) answer a probe.
  Trace t;
  const IpAddress loopback = TextToAddress("127.0.0.1");
  // Already waiting when probe 1 starts. Its quote names the loopback address, so it is dropped;
  // otherwise its type 3 would end the trace at hop 1.
  t.net.Queue({Quoting(Unreachable(3), loopback), loopback});
  t.net.AnswerSend(1, 2, {Quoting(TimeExceeded(), loopback), kStranger});
  // Same send as the line above, one tick later. The dropped message does not restart the clock,
  // so the row shows the full three ticks, 165 ms.
  t.net.AnswerSend(1, 3, {Quoting(TimeExceeded(), kDest), kR1});
  t.net.AnswerSend(2, 1, {Quoting(TimeExceeded(), kStranger), kStranger});
  // Ten bytes are fewer than the 28 needed to reach the end of the quoted destination, so the
  // message counts as an answer.
  t.net.AnswerSend(2, 2, {{3, 3, 0, 0, 0, 0, 0, 0, 0x45, 0}, kDest});  // quote cut short
  t.Run({"10.0.3.3", "1"});
  EXPECT_EQ(t.Rows(), Trying({kR1Line + "(165 ms)",
                              " 2. 10.0.3.3       dest.test                     (110 ms)", "",
                              kPortUnreachable}));
}

// IPv6: the same lines with the addresses in their RFC 5952 form, the answers ICMPv6's
// (time exceeded 3, unreachable 1), the closing words from ICMPv6's unreachable codes.
TEST(Waystep, Ipv6TraceWithIcmpv6Answers) {
  const NetAddress r1 = Ipv6FromText("fd00:1::1"), dest = Ipv6FromText("fd00:3::3");
  const Ipv6Bytes other = Ipv6FromText("fd00:9::9").ipv6;
  struct Case {
    const char* name;
    std::vector<std::pair<int, FakeReply>> answers;  // by send
    Lines rows;
  } cases[] = {
      {"to the port unreachable",
       {{1, {TimeExceeded6(), r1}}, {2, {Unreachable6(4), dest}}},
       {" 1. fd00:1::1      r1.test                       (0 ms)",
        " 2. fd00:3::3      (0 ms)", "", "Waystep finished - Port unreachable"}},
      // ICMP's numbers mean other things here: 11 is no answer, 3 a time exceeded (the
      // destination's own ends the trace, but with no unreachable's text).
      {"ICMPv4 numbers",
       {{1, {TimeExceeded(), r1}}, {2, {Unreachable(3), dest}}},
       {" 1. ***", " 2. fd00:3::3      (0 ms)", "", "Waystep finished"}},
      {"a router without a route", {{1, {Unreachable6(0), r1}}},
       {" 1. fd00:1::1      r1.test                       (0 ms)", "",
        "Waystep finished - No route to destination"}},
      {"an unreachable code beyond RFC 4443's", {{1, {Unreachable6(7), dest}}},
       {" 1. fd00:3::3      (0 ms)", "", "Waystep finished"}},
      // An error about a datagram to another address is dropped; one about ours counts.
      {"quotes",
       {{1, {Quoting6(TimeExceeded6(), other), r1}},
        {1, {Quoting6(Unreachable6(4), dest.ipv6), dest}}},
       {" 1. fd00:3::3      (55 ms)", "", "Waystep finished - Port unreachable"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trace t;
    // The destination gets no name for its IPv6 address, so its rows have no name column.
    t.net.names[r1] = "r1.test";
    // Replies carry no delay, yet the "quotes" case shows 55 ms: after a dropped message the wait
    // loop checks the deadline and the keys before it reads again, and one tick has passed by
    // then.
    for (const auto& [send, reply] : c.answers) t.net.AnswerSend(send, 0, reply);
    // The host is given in a longer spelling with brackets and a port; the "Trying" row has to
    // show the short form without either.
    EXPECT_EQ(t.Run({"[fd00:3:0::3]:80", "1"}), kExitTraced);
    Lines rows = {"attached", "Trying fd00:3::3"};
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    EXPECT_EQ(t.Rows(), rows);
    for (size_t i = 0; i < t.net.sent.size(); ++i) {
      EXPECT_EQ(t.net.sent[i].via, SentVia::Udp);
      EXPECT_EQ(t.net.sent[i].ttl, i + 1);
      EXPECT_EQ(t.net.sent[i].port, 33434 + i);
      EXPECT_EQ(t.net.sent[i].to, dest);
    }
    EXPECT_EQ(t.net.openSockets, 0);
  }
}

TEST(Waystep, Ipv6PingModeUsesIcmpv6Echo) {
  const NetAddress r1 = Ipv6FromText("fd00:1::1"), dest = Ipv6FromText("fd00:3::3");
  Trace t;
  t.net.AnswerSend(1, 0, {TimeExceeded6(), r1});
  t.net.AnswerSend(2, 0, {EchoReply(), dest});   // ICMP's echo reply: nothing here
  // The probe accepts the ICMPv6 echo reply number because the type table follows the
  // destination's family.
  t.net.AnswerSend(3, 0, {EchoReply6(), dest});
  t.Run({"fd00:3::3", "1", "-ping", "-noid"});
  // The outer parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(t.Rows(), (Lines{"attached", "Trying fd00:3::3", " 1. fd00:1::1      (0 ms)", " 2. ***",
                             " 3. fd00:3::3      (0 ms)", "", "Waystep finished"}));
  ASSERT_EQ(t.net.sent.size(), 3u);
  EXPECT_EQ(t.net.sent[2].via, SentVia::EchoProbe);
  EXPECT_EQ(t.net.sent[2].to, dest);
}

TEST(Waystep, SixtyHopsWithoutAnswerEndWithoutClosingWords) {
  Trace t;
  // A wait of 0 puts the deadline on the starting tick, so sixty unanswered probes take next to no
  // time.
  t.Run({"10.0.3.3", "0"});
  Lines rows = t.Rows();
  // Two start-up rows and 60 hops. An empty row and closing words would make 64, but they need a
  // finished trace.
  ASSERT_EQ(rows.size(), 62u);
  EXPECT_EQ(rows[2], " 1. ***");
  // Index 11 is hop 10, the first number that fills both columns.
  EXPECT_EQ(rows[11], "10. ***");
  EXPECT_EQ(rows[61], "60. ***");
  // Hop 60 uses port 33434 + 59 = 33493, as hop 1 starts at 33434 itself.
  EXPECT_EQ(t.net.sent.back().port, 33434 + 59);
}

TEST(Waystep, ParametersThatAreNotNumbers) {
  struct Case {
    std::vector<std::string> params;
    size_t probesSent;
    std::string firstHop;
  } cases[] = {
      {{"10.0.3.3", "soon"}, 60, " 1. ***"},  // a wait of 0
      {{"10.0.3.3", "1", "none"}, 0, " 1."},  // no probes at all
      {{"10.0.3.3", "1", "0"}, 0, " 1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params[1] + (c.params.size() > 2 ? " " + c.params[2] : ""));
    Trace t;
    uint32_t start = t.net.now;
    t.Run(c.params);
    EXPECT_EQ(t.net.sent.size(), c.probesSent);
    // Hops without probes still write their row, so the count stays 2 + 60 in the cases with a
    // probe count of 0.
    EXPECT_EQ(t.Rows().size(), 62u);
    EXPECT_EQ(t.Rows()[2], c.firstHop);
    EXPECT_LT(t.net.now - start, 100u) << "no probe waited";
  }
}

TEST(Waystep, KeysDuringAWait) {
  struct Case {
    char key;
    Lines tail;
  } cases[] = {
      // Escape ends the hop's line and the trace, without closing words.
      {'\x1b', {" 2. ***"}},
      // Any other key only ends that probe's wait.
      {'x', {" 2. ***", kDestAt3 + "(0 ms)", "", kPortUnreachable}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.key));
    Trace t;
    t.net.AnswerSend(1, 0, {TimeExceeded(), kR1});
    t.net.AnswerSend(3, 0, {Unreachable(3), kDest});
    uint32_t start = t.net.now;
    // Run does not return during the wait, so the key has to be pushed from the fake clock. Probe
    // 1 is answered at once, which puts tick 20 inside probe 2's 182-tick wait.
    t.net.onTick = [&](uint32_t now) {
      if (now == start + 20) t.crt.PushKeys(std::string(1, c.key));  // inside probe 2's wait
    };
    EXPECT_EQ(t.Run({"10.0.3.3", "10"}), kExitTraced);
    Lines want = Trying({kR1Line + "(0 ms)"});
    // Both keys end the wait and leave the stars. The key is then read after the probe: Escape
    // stops further hops, while "x" is thrown away and hop 3 gets its answer.
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(t.Rows(), want);
    EXPECT_LT(t.net.now - start, 100u) << "the key ended the 182-tick wait";
    EXPECT_EQ(t.net.openSockets, 0);
  }
}

TEST(Waystep, EscapeSkipsTheRestOfTheHopsProbes) {
  Trace t;
  // The first probe is sent before keys are looked at, then its wait ends at once. The key is read
  // after that probe, so probes 2 and 3 are skipped and the row is closed as usual.
  t.crt.PushKeys("\x1b");  // there before the first probe's wait
  t.Run({"10.0.3.3", "10", "3"});
  EXPECT_EQ(t.net.sent.size(), 1u);
  EXPECT_EQ(t.Rows(), Trying({" 1. ***"}));
}

TEST(Waystep, TheHostIsAskedForWhenNotGiven) {
  Trace t;
  // Typed ahead, since the prompt is answered inside Run. -noid is an option and not a positional
  // parameter, so the host still counts as missing.
  t.crt.PushKeys("dest.test\r");
  t.net.AnswerSend(1, 0, {Unreachable(3), kDest});
  t.Run({"-noid"});
  EXPECT_EQ(t.Rows(), (Lines{"Host : dest.test", "attached", "Trying 10.0.3.3",
                             " 1. 10.0.3.3       (0 ms)", "", kPortUnreachable}));
}

TEST(Waystep, StartUpFailures) {
  struct Case {
    const char* name;
    std::vector<std::string> params;
    const char* typed;
    bool sessionStarts, rawRefused;
    int exitCode;
    Lines rows;
  } cases[] = {
      {"unknown host", {"nosuch.test", "1"}, "", true, false, process::kExitUnknownHost, {"attached"}},
      {"empty host typed", {}, "\r", true, false, process::kExitUnknownHost, {"Host :", "attached"}},
      {"no socket session", {"10.0.3.3"}, "", false, false, process::kExitNoSetUp, {}},
      {"raw socket refused", {"10.0.3.3"}, "", true, true, process::kExitNoRawRight, {"attached"}},
  };
  // The rows show how far each start got: "attached" follows a successful session start, and
  // "Trying" comes only after both the raw socket and the host are settled.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trace t;
    // An empty string pushes no keys. The lone return in the second case gives an empty host name,
    // which fails like an unknown one.
    t.crt.PushKeys(c.typed);
    t.net.sessionStarts = c.sessionStarts;
    t.net.rawRefused = c.rawRefused;
    EXPECT_EQ(t.Run(c.params), c.exitCode);
    EXPECT_EQ(t.Rows(), c.rows);
    EXPECT_TRUE(t.net.sent.empty());
    // The listening socket is opened before the unknown host is reported, so that exit has to
    // close it again.
    EXPECT_EQ(t.net.openSockets, 0);
    // The session is ended on each failure after it was started, and not when the start itself
    // failed.
    EXPECT_EQ(t.net.sessionEnded, c.sessionStarts);
  }
}

}  // namespace
