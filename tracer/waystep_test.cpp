#include "tracer/waystep.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "netlib/address.h"
#include "netlib/settings.h"
#include "tracer/fake_tracer_net.h"

namespace {

// Stand-in console: records what is written, serves keys pushed by the test.
class RecordingConsole : public console::Console {
 public:
  std::string text;
  std::deque<uint8_t> keys;
  std::string typedLine;
  bool breakEnabled = true;

  void Write(std::string_view t) override { text += t; }
  void WriteChar(uint8_t ch) override { text += char(ch); }
  void Flush() override {}
  std::string ReadLine() override {
    text += typedLine + "\r\n";
    return typedLine;
  }
  bool KeyPressed() override { return !keys.empty(); }
  uint8_t ReadKey() override {
    uint8_t k = keys.front();
    keys.pop_front();
    return k;
  }
  bool InputEnded() override { return keys.empty(); }
  int WhereX() override { return 1; }
  int WhereY() override { return 1; }
  void GotoXY(int, int) override {}
  void ClrEol() override {}
  void ShowCursor(bool) override {}
  void SetScreenSize(int, int) override {}
  int ScreenColumns() override { return 80; }
  int ScreenRows() override { return 25; }
  void EraseScreenFromCursor() override {}
  void EraseScreenToCursor() override {}
  void ClearScreen() override {}
  void EraseLineFromCursor() override {}
  void EraseLineToCursor() override {}
  void EraseLine() override {}
  void SetBreak(bool enabled) override { breakEnabled = enabled; }
  void SetKeySequences(bool) override {}
  void RedirectTextOutput() override {}

  // The rows written after the banner.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    size_t start = text.find("\r\n") + 2, end;
    while ((end = text.find("\r\n", start)) != std::string::npos) {
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
  }
};

using Lines = std::vector<std::string>;

const IpAddress kR1 = TextToAddress("10.0.1.1"), kR2 = TextToAddress("10.0.2.1"),
                kR2b = TextToAddress("10.0.9.1"), kDest = TextToAddress("10.0.3.3"),
                kStranger = TextToAddress("192.0.2.7");

class WaystepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net.hosts["dest.test"] = kDest;
    net.names[kR1] = "r1.test";
    net.names[kDest] = "dest.test";
  }

  int Run(std::vector<std::string> params) {
    SetCommandLine(params);
    return RunWaystep(crt, net, state);
  }

  Lines Trying() { return {"attached", "Trying 10.0.3.3"}; }

  RecordingConsole crt;
  FakeTracerNet net;
  TracerState state;
};

constexpr const char* kR1Line = " 1. 10.0.1.1       r1.test                       ";
constexpr const char* kR2Line = " 2. 10.0.2.1       ";
constexpr const char* kDestAt3 = " 3. 10.0.3.3       dest.test                     ";

TEST_F(WaystepTest, UdpProbesClimbHopByHopToThePortUnreachable) {
  net.AnswerProbe(1, 0, TimeExceeded(), kR1);
  net.AnswerProbe(2, 1, TimeExceeded(), kR2);
  net.AnswerProbe(3, 3, Unreachable(3), kDest);
  EXPECT_EQ(Run({"dest.test:80", "2"}), kExitTraced);

  Lines want = Trying();
  want.insert(want.end(), {std::string(kR1Line) + "(0 ms) ", std::string(kR2Line) + "(55 ms) ",
                           std::string(kDestAt3) + "(165 ms) ", "",
                           "Waystep finished - Port unreachable"});
  EXPECT_EQ(crt.Lines(), want);
  ASSERT_EQ(net.sent.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(net.sent[i].echo);
    EXPECT_EQ(net.sent[i].ttl, i + 1);
    EXPECT_EQ(net.sent[i].port, 33434 + i);  // the ":80" is ignored
    EXPECT_EQ(net.sent[i].to, kDest);
    EXPECT_EQ(net.sent[i].payload, std::vector<uint8_t>{255});
  }
  EXPECT_FALSE(crt.breakEnabled);
  EXPECT_EQ(net.openSockets, 0);
  EXPECT_TRUE(net.sessionEnded);
}

TEST_F(WaystepTest, ProbesOfOneHopShareALineAndAPort) {
  // Probe 2 goes unanswered; probe 5 meets a second gateway, probe 6 the first again.
  net.AnswerProbe(1, 0, TimeExceeded(), kR1);
  net.AnswerProbe(3, 2, TimeExceeded(), kR1);
  net.AnswerProbe(4, 0, TimeExceeded(), kR2);
  net.AnswerProbe(5, 0, TimeExceeded(), kR2b);
  net.AnswerProbe(6, 0, TimeExceeded(), kR2);
  net.AnswerProbe(7, 0, Unreachable(3), kDest);
  net.AnswerProbe(8, 0, Unreachable(3), kDest);
  net.AnswerProbe(9, 0, Unreachable(3), kDest);
  Run({"10.0.3.3", "1", "3"});

  Lines want = Trying();
  want.insert(want.end(),
              {std::string(kR1Line) + "(0 ms) *** (110 ms) ",
               std::string(kR2Line) + "(0 ms) ", "    10.0.9.1       (0 ms) ",
               "    10.0.2.1       (0 ms) ",
               std::string(kDestAt3) + "(0 ms) (0 ms) (0 ms) ", "",
               "Waystep finished - Port unreachable"});
  EXPECT_EQ(crt.Lines(), want);
  ASSERT_EQ(net.sent.size(), 9u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(net.sent[i].port, 33434 + i / 3) << i;
}

TEST_F(WaystepTest, AnUnansweredFirstProbeLeavesStarsBeforeTheAddress) {
  net.AnswerProbe(2, 0, Unreachable(3), kDest);
  Run({"10.0.3.3", "1", "2"});
  EXPECT_EQ(crt.Lines()[2],
            " 1. *** 10.0.3.3       dest.test                     (0 ms) ");
}

TEST_F(WaystepTest, TheCodeTextComesFromTheLastProbeOfTheLastHop) {
  struct Case {
    const char* name;
    int lastAnswered;  // probe 2 of the hop: 0 none, else an unreachable code + 1
    const char* closing;
  } cases[] = {
      {"last probe unanswered", 0, "Waystep finished"},
      {"last probe host unreachable", 2, "Waystep finished - Host unreachable"},
      {"unknown code", 10, "Waystep finished"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    crt = RecordingConsole();
    net = FakeTracerNet();
    state = TracerState();
    net.AnswerProbe(1, 0, Unreachable(1), kR1);  // a router ends the trace ...
    if (c.lastAnswered) net.AnswerProbe(2, 0, Unreachable(uint8_t(c.lastAnswered - 1)), kR1);
    Run({"10.0.3.3", "1", "2"});
    EXPECT_EQ(net.sent.size(), 2u);              // ... but the hop's probes all go out
    EXPECT_EQ(crt.Lines().back(), c.closing);
  }
}

TEST_F(WaystepTest, PingModeEndsOnTheDestinationsEchoReply) {
  net.AnswerProbe(1, 0, TimeExceeded(), kR1);
  net.AnswerProbe(2, 0, EchoReply(), kStranger);  // not the destination's: no answer
  net.AnswerProbe(3, 1, EchoReply(), kDest);
  Run({"10.0.3.3", "1", "-ping"});

  Lines want = Trying();
  want.insert(want.end(), {std::string(kR1Line) + "(0 ms) ", " 2. *** ",
                           std::string(kDestAt3) + "(55 ms) ", "", "Waystep finished"});
  EXPECT_EQ(crt.Lines(), want);
  ASSERT_EQ(net.sent.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(net.sent[i].echo);
    EXPECT_EQ(net.sent[i].ttl, i + 1);
    EXPECT_EQ(net.sent[i].to, kDest);
  }
}

TEST_F(WaystepTest, EchoRepliesAreNoAnswerInUdpMode) {
  net.AnswerProbe(1, 0, EchoReply(), kDest);
  net.AnswerProbe(2, 0, Unreachable(3), kDest);
  Run({"10.0.3.3", "1"});
  EXPECT_EQ(crt.Lines()[2], " 1. *** ");
  EXPECT_EQ(crt.Lines()[3], " 2. 10.0.3.3       dest.test                     (0 ms) ");
}

TEST_F(WaystepTest, NoidAndUnnamedAddressesSkipTheNameColumn) {
  net.AnswerProbe(1, 0, Unreachable(3), kDest);
  Run({"10.0.3.3", "1", "-noid"});
  EXPECT_EQ(crt.Lines()[2], " 1. 10.0.3.3       (0 ms) ");
  EXPECT_EQ(net.lookups, 0);
}

TEST_F(WaystepTest, OneMessageIsReadPerProbeWhateverItIs) {
  // Messages of other types, from strangers, cut short or oversized are read
  // one per probe without a wait; the real answers queue up behind them.
  std::vector<std::vector<uint8_t>> junk = {
      {5, 1, 0, 0, 10, 0, 0, 1},          // redirect
      {8, 0, 0, 0},                       // echo request, cut short
      {},                                 // nothing after the IP header
      std::vector<uint8_t>(4000, 0xAB),   // more than the answer buffer holds
  };
  for (auto& m : junk) net.Queue(m, kStranger);
  net.AnswerProbe(1, 0, {11}, kR1);       // one byte, but time exceeded all the same
  net.AnswerProbe(2, 0, Unreachable(3), kDest);
  uint32_t start = net.now;
  Run({"10.0.3.3", "5"});

  Lines want = Trying();
  for (int hop = 1; hop <= 4; ++hop) want.push_back(" " + std::to_string(hop) + ". *** ");
  want.insert(want.end(), {" 5. 10.0.1.1       r1.test                       (0 ms) ",
                           " 6. 10.0.3.3       dest.test                     (0 ms) ", "",
                           "Waystep finished - Port unreachable"});
  EXPECT_EQ(crt.Lines(), want);
  EXPECT_LT(net.now - start, 10u) << "no probe waited";
}

TEST_F(WaystepTest, SixtyHopsWithoutAnswerEndWithoutClosingWords) {
  Run({"10.0.3.3", "0"});
  Lines lines = crt.Lines();
  ASSERT_EQ(lines.size(), 62u);
  EXPECT_EQ(lines[2], " 1. *** ");
  EXPECT_EQ(lines[11], "10. *** ");
  EXPECT_EQ(lines[61], "60. *** ");
  EXPECT_EQ(net.sent.back().port, 33434 + 59);
}

TEST_F(WaystepTest, ParametersThatAreNotNumbers) {
  struct Case {
    std::vector<std::string> params;
    size_t probesSent;
    std::string firstHop;
  } cases[] = {
      {{"10.0.3.3", "soon"}, 60, " 1. *** "},      // a wait of 0
      {{"10.0.3.3", "1", "none"}, 0, " 1. "},      // no probes at all
      {{"10.0.3.3", "1", "0"}, 0, " 1. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params[1] + (c.params.size() > 2 ? " " + c.params[2] : ""));
    crt = RecordingConsole();
    net = FakeTracerNet();
    state = TracerState();
    uint32_t start = net.now;
    Run(c.params);
    EXPECT_EQ(net.sent.size(), c.probesSent);
    EXPECT_EQ(crt.Lines().size(), 62u);
    EXPECT_EQ(crt.Lines()[2], c.firstHop);
    EXPECT_LT(net.now - start, 100u) << "no probe waited";
  }
}

TEST_F(WaystepTest, KeysDuringAWait) {
  struct Case {
    uint8_t key;
    Lines tail;
  } cases[] = {
      // Escape ends the hop's line and the trace, without closing words.
      {27, {" 2. *** "}},
      // Any other key only ends that probe's wait.
      {'x', {" 2. *** ", std::string(kDestAt3) + "(0 ms) ", "",
             "Waystep finished - Port unreachable"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.key));
    crt = RecordingConsole();
    net = FakeTracerNet();
    state = TracerState();
    net.names[kR1] = "r1.test";
    net.names[kDest] = "dest.test";
    net.AnswerProbe(1, 0, TimeExceeded(), kR1);
    net.AnswerProbe(3, 0, Unreachable(3), kDest);
    uint32_t start = net.now;
    net.onTick = [&](uint32_t now) {
      if (now == start + 20) crt.keys.push_back(c.key);  // inside probe 2's wait
    };
    EXPECT_EQ(Run({"10.0.3.3", "10"}), kExitTraced);
    Lines want = Trying();
    want.push_back(std::string(kR1Line) + "(0 ms) ");
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(crt.Lines(), want);
    EXPECT_LT(net.now - start, 100u) << "the key ended the 182-tick wait";
    EXPECT_EQ(net.openSockets, 0);
  }
}

TEST_F(WaystepTest, EscapeSkipsTheRestOfTheHopsProbes) {
  crt.keys.push_back(27);  // pressed before the first probe's wait
  Run({"10.0.3.3", "10", "3"});
  EXPECT_EQ(net.sent.size(), 1u);
  EXPECT_EQ(crt.Lines(), (Lines{"attached", "Trying 10.0.3.3", " 1. *** "}));
}

TEST_F(WaystepTest, TheHostIsAskedForWhenNotGiven) {
  crt.typedLine = "dest.test";
  net.AnswerProbe(1, 0, Unreachable(3), kDest);
  Run({"-noid"});
  EXPECT_EQ(crt.Lines()[0], "Host : dest.test");
  EXPECT_EQ(crt.Lines()[2], "Trying 10.0.3.3");
}

TEST_F(WaystepTest, StartUpFailures) {
  struct Case {
    const char* name;
    std::vector<std::string> params;
    bool sessionStarts, rawRefused;
    int exitCode;
    Lines lines;
  } cases[] = {
      {"unknown host", {"nosuch.test", "1"}, true, false, kExitNotStarted, {"attached"}},
      {"empty host typed", {}, true, false, kExitNotStarted, {"Host : ", "attached"}},
      {"no socket session", {"10.0.3.3"}, false, false, kExitNotStarted, {}},
      {"raw socket refused", {"10.0.3.3"}, true, true, kExitNoRawRight, {"attached"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    crt = RecordingConsole();
    net = FakeTracerNet();
    state = TracerState();
    net.sessionStarts = c.sessionStarts;
    net.rawRefused = c.rawRefused;
    EXPECT_EQ(Run(c.params), c.exitCode);
    EXPECT_EQ(crt.Lines(), c.lines);
    EXPECT_TRUE(net.sent.empty());
    EXPECT_EQ(net.openSockets, 0);
    EXPECT_EQ(net.sessionEnded, c.sessionStarts);
  }
}

}  // namespace
