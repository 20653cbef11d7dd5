/*
 * Feeds Telnet commands to a client with a scripted host and compares the sends, the session's
 * switches and the screen with what is expected. The first tables run without a terminal type,
 * where options 24 and 31 are refused and subnegotiations are merely shown. The TerminalType tests
 * set one and expect the type and size reports. Further tests close the stream in the middle of a
 * command or send very long input, since the client must neither answer half a command nor lose
 * its place in the stream.
 */
#include "telnet/negotiation.h"

#include <gtest/gtest.h>

#include "telnet/testing/client.h"

namespace {

// Written out apart from the constants in the header, so a wrong value there makes these tests
// fail.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

struct OptionCase {
  int verb, option;
  bool echoBefore, pcKeysBefore;
  int answer;
  bool echoAfter, pcKeysAfter;
};

class OptionTable : public testing::TestWithParam<OptionCase> {};

TEST_P(OptionTable, AnswersEveryRequestAndSetsTheSwitches) {
  const OptionCase& c = GetParam();
  TestClient client;
  // Both switches are set beforehand, so a row can show that a request changes one or leaves it
  // alone.
  client.s.localEcho = c.echoBefore;
  client.s.pcKeys = c.pcKeysBefore;
  client.RunWith(Bytes({IAC, c.verb, c.option}));
  ASSERT_EQ(client.host.sends().size(), 1u);
  EXPECT_EQ(client.host.sends()[0], Bytes({IAC, c.answer, c.option}));
  EXPECT_EQ(client.s.localEcho, c.echoAfter);
  EXPECT_EQ(client.s.pcKeys, c.pcKeysAfter);
  // A negotiated option leaves no trace on the screen.
  EXPECT_EQ(client.Row(1), "");
}

// No terminal type is set here, so DO 24 gets WONT; the TerminalType cases cover the other answer.
INSTANTIATE_TEST_SUITE_P(
    Rows, OptionTable,
    testing::Values(
        // ECHO: the host echoing turns the local echo off, and back on when it stops.
        OptionCase{WILL, 1, true, false, DO, false, false},
        OptionCase{WONT, 1, false, false, DONT, true, false},
        OptionCase{DO, 1, false, false, WILL, true, false},
        OptionCase{DONT, 1, true, false, WONT, false, false},
        // Already in that state: answered all the same.
        OptionCase{WILL, 1, false, false, DO, false, false},
        OptionCase{WONT, 1, true, false, DONT, true, false},
        // Option 200 switches the PC keys only through DO and DONT.
        OptionCase{WILL, 200, true, false, DONT, true, false},
        OptionCase{WONT, 200, true, true, DONT, true, true},
        OptionCase{DO, 200, true, false, WILL, true, true},
        OptionCase{DONT, 200, true, true, WONT, true, false},
        // Anything else is refused and changes nothing.
        OptionCase{WILL, 3, true, false, DONT, true, false},
        OptionCase{WONT, 3, false, true, DONT, false, true},
        OptionCase{DO, 24, true, false, WONT, true, false},
        OptionCase{DONT, 24, false, true, WONT, false, true},
        OptionCase{DO, 0, true, false, WONT, true, false},
        OptionCase{WILL, 255, true, false, DONT, true, false}));

TEST(Negotiation, EveryRequestOfABurstIsAnsweredInItsOwnSend) {
  TestClient client;
  // The second WILL 1 is answered like the first: AnswerOption looks at the request, not at what
  // was answered before.
  client.RunWith(Bytes({IAC, DO, 24, IAC, WILL, 1, IAC, WILL, 3, IAC, DO, 31, IAC, WILL, 1}));
  std::vector<std::string> expected = {Bytes({IAC, WONT, 24}), Bytes({IAC, DO, 1}),
                                       Bytes({IAC, DONT, 3}), Bytes({IAC, WONT, 31}),
                                       Bytes({IAC, DO, 1})};
  EXPECT_EQ(client.host.sends(), expected);
}

TEST(Negotiation, TextAroundCommandsIsShownInOrder) {
  TestClient client;
  client.RunWith("login" + Bytes({IAC, WILL, 1}) + ": ");
  EXPECT_EQ(client.Row(1), "login:");
  // Row drops trailing blanks, so the cursor shows that the space arrived: seven cells written,
  // the next is 8.
  EXPECT_EQ(client.crt.WhereX(), 8);
}

struct UnknownCase {
  const char* name;
  std::string bytes;
  std::string shown;
};

class UnknownCommands : public testing::TestWithParam<UnknownCase> {};

TEST_P(UnknownCommands, AreReportedOnALineOfTheirOwnAndNotAnswered) {
  TestClient client;
  client.RunWith(GetParam().bytes);
  EXPECT_EQ(client.Row(1), GetParam().shown);
  EXPECT_EQ(client.Row(2), "");
  // The message is written as a whole line, so the cursor waits on the row below.
  EXPECT_EQ(client.crt.WhereY(), 2);
  EXPECT_TRUE(client.host.sends().empty());
}

// None of these bytes has a case in HandleCommand, so the default branch prints its decimal value.
INSTANTIATE_TEST_SUITE_P(
    Bytes, UnknownCommands,
    testing::Values(UnknownCase{"DataByte255", Bytes({IAC, IAC}), "Unknown option - [255]"},
                    UnknownCase{"Nop", Bytes({IAC, 241}), "Unknown option - [241]"},
                    UnknownCase{"GoAhead", Bytes({IAC, 249}), "Unknown option - [249]"},
                    UnknownCase{"StraySe", Bytes({IAC, SE}), "Unknown option - [240]"},
                    UnknownCase{"Zero", Bytes({IAC, 0}), "Unknown option - [0]"}),
    [](const auto& info) { return info.param.name; });

TEST(Negotiation, SubnegotiationIsShownUpToAndWithItsEnd) {
  TestClient client;
  // Without a terminal type even the request for it (24, 1) is only shown. SE ends the display,
  // and what follows is plain text on the same row.
  client.RunWith(Bytes({IAC, SB, 24, 1, 'x', IAC, SE}) + "after");
  // The control bytes show nothing; 255 and 240 are Latin-1 characters.
  EXPECT_EQ(client.Row(1), "SB x\u00ff\u00f0after");
  EXPECT_TRUE(client.host.sends().empty());
}

// A peer that closes inside a command: nothing half-read is answered or shown.
struct CutCase {
  const char* name;
  std::string bytes;
  // What the cut command adds to the row after "text".
  std::string shown;
};

class CutCommands : public testing::TestWithParam<CutCase> {};

TEST_P(CutCommands, EndTheSessionQuietly) {
  TestClient client;
  client.RunWith("text" + GetParam().bytes);
  EXPECT_TRUE(client.host.sends().empty());
  EXPECT_EQ(client.Row(1), "text" + GetParam().shown);
  // NextByte sets this when it needs a byte and the link is finished; HandleCommand then returns
  // before it sends an answer.
  EXPECT_TRUE(client.s.streamEnded);
}

// Only the subnegotiation leaves something on the screen, because its bytes are written as they
// arrive. The other commands act once they are complete.
INSTANTIATE_TEST_SUITE_P(
    Endings, CutCommands,
    testing::Values(CutCase{"AfterIac", Bytes({IAC}), ""}, CutCase{"AfterDo", Bytes({IAC, DO}), ""},
                    CutCase{"InsideSb", Bytes({IAC, SB, 'a', 'b'}), "SB ab"},
                    CutCase{"AfterEsc", Bytes({27}), ""},
                    CutCase{"InsideSequence", Bytes({27, '[', '1', ';'}), ""}),
    [](const auto& info) { return info.param.name; });

TEST(Negotiation, EndlessRequestsAreAllAnswered) {
  TestClient client;
  std::string burst;
  // Option 1 is replaced by 2, since DO 1 would be accepted as well; that leaves 200 as the one
  // option answered with WILL.
  for (int i = 0; i < 20000; ++i) burst += Bytes({IAC, DO, i % 256 == 1 ? 2 : i % 256});
  client.RunWith(burst + "still here");
  ASSERT_EQ(client.host.sends().size(), 20000u);
  for (std::size_t i = 0; i < 20000; ++i) {
    // Index 1 is the verb, between IAC and the option.
    ASSERT_EQ(client.host.sends()[i][1], static_cast<char>(i % 256 == 200 ? WILL : WONT)) << i;
  }
  EXPECT_EQ(client.Row(1), "still here");
}

TEST(Negotiation, UnterminatedSubnegotiationEndsWithTheConnection) {
  TestClient client;
  std::string body;
  // The values stay within 0 to 239, so neither SE (240) nor IAC turns up to end the
  // subnegotiation.
  for (int i = 0; i < 5000; ++i) body += static_cast<char>(i % 240);
  client.RunWith(Bytes({IAC, SB}) + body);
  EXPECT_TRUE(client.host.sends().empty());
  EXPECT_TRUE(client.s.streamEnded);
}

// With the "term" setting: terminal type and window size are offered, every
// other row of the table stays.
struct TermCase {
  const char* name;
  std::string terminalType;
  std::string bytes;
  // Each send in order, as separate entries: DO 31 gives two, the WILL and then the size.
  std::vector<std::string> sends;
  // The row without the closing bar that the test adds.
  std::string shown;
};

class TerminalType : public testing::TestWithParam<TermCase> {};

TEST_P(TerminalType, AnswersTheTwoOptionsAndShowsOtherSubnegotiations) {
  const TermCase& c = GetParam();
  TestClient client;
  client.s.terminalType = c.terminalType;
  // The bar shows that the command took exactly its own bytes: one too many would swallow it, one
  // too few would put a stray byte before it.
  client.RunWith(c.bytes + "|");
  EXPECT_EQ(client.host.sends(), c.sends);
  EXPECT_EQ(client.Row(1), c.shown + "|");
}

const std::string kSend = Bytes({IAC, SB, 24, 1, IAC, SE});
const std::string kVt100 = Bytes({IAC, SB, 24, 0}) + "vt100" + Bytes({IAC, SE});
// Width and height take two bytes each, high byte first: 0, 80 and 0, 25.
const std::string kSize = Bytes({IAC, SB, 31, 0, 80, 0, 25, IAC, SE});

// The client reads ahead only while the bytes still match 24, 1, IAC, SE. 'x' fails at the first
// byte, 24 0 at the second, and the bytes read so far are shown before the rest. In EndsAtSe the
// mismatching byte is SE itself, so the display stops there and z is text. The name with the IAC
// is split into two literals because \xffb would be read as a single escape.
INSTANTIATE_TEST_SUITE_P(
    Requests, TerminalType,
    testing::Values(
        TermCase{"DoTtype", "vt100", Bytes({IAC, DO, 24}), {Bytes({IAC, WILL, 24})}, ""},
        TermCase{"Send", "vt100", kSend, {kVt100}, ""},
        TermCase{"EverySendAnswered", "vt100", kSend + kSend, {kVt100, kVt100}, ""},
        TermCase{"IacInTheNameDoubled", "a\xff" "b", kSend,
                 {Bytes({IAC, SB, 24, 0, 'a', IAC, IAC, 'b', IAC, SE})}, ""},
        TermCase{"DoNaws", "vt100", Bytes({IAC, DO, 31}), {Bytes({IAC, WILL, 31}), kSize}, ""},
        TermCase{"Refusals", "vt100",
                 Bytes({IAC, DONT, 24, IAC, DONT, 31, IAC, WILL, 24, IAC, WILL, 31, IAC, DO, 32}),
                 {Bytes({IAC, WONT, 24}), Bytes({IAC, WONT, 31}), Bytes({IAC, DONT, 24}),
                  Bytes({IAC, DONT, 31}), Bytes({IAC, WONT, 32})},
                 ""},
        // Not a request for the type: shown as without the setting.
        TermCase{"OtherOption", "vt100", Bytes({IAC, SB, 'x', 'y', SE}), {}, "SB xy\u00f0"},
        TermCase{"TypeFromTheHost", "vt100", Bytes({IAC, SB, 24, 0, 'x', IAC, SE}), {},
                 "SB x\u00ff\u00f0"},
        TermCase{"SendWithoutIacSe", "vt100", Bytes({IAC, SB, 24, 1, 'x', IAC, SE}), {},
                 "SB x\u00ff\u00f0"},
        TermCase{"EndsAtSe", "vt100", Bytes({IAC, SB, 24, SE}) + "z", {}, "SB \u00f0z"}),
    [](const auto& info) { return info.param.name; });

TEST(TerminalType, RequestCutByTheCloseIsShownNotAnswered) {
  TestClient client;
  client.s.terminalType = "vt100";
  // Three of the request's four bytes arrive before the close. They are shown, though 24 and 1
  // print nothing, which leaves character 255.
  client.RunWith("text" + Bytes({IAC, SB, 24, 1, IAC}));
  EXPECT_TRUE(client.host.sends().empty());
  EXPECT_EQ(client.Row(1), "textSB \u00ff");
  EXPECT_TRUE(client.s.streamEnded);
}

}  // namespace
