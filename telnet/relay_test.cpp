/*
 * Checks the relay between host and console on a scripted client. A test queues host bytes or
 * typed keys, runs one step such as NextPiece or RelayKeys, or the whole loop, and then looks at
 * the screen rows, the cursor, the sends and the session's flags. Received text waits in screenBuf
 * first, so a row shows it only after a flush.
 */
#include "telnet/relay.h"

#include <gtest/gtest.h>

#include "platform/wait/wait.h"
#include "telnet/testing/client.h"

namespace {

TEST(Pieces, RunsOfPrintableBytesOrOneControlByte) {
  TestClient client;
  // The literal is split after \x7f because a c right behind it would be read as another hex
  // digit.
  client.host.HostSends("ab\x80\x9f\x7f" "c\r\n\x01\xff\xfb");
  std::vector<std::string> pieces;
  for (NextPiece(client.c); !client.s.piece.empty(); NextPiece(client.c)) {
    pieces.push_back(client.s.piece);
  }
  // 0x80, 0x9f and 0x7f run on with the letters, while bytes below 32 and 255 come alone. 0xfb
  // would start a run too, and is single here because it is last.
  std::vector<std::string> expected = {"ab\x80\x9f\x7f" "c", "\r", "\n", "\x01", "\xff", "\xfb"};
  EXPECT_EQ(pieces, expected);
}

TEST(Pieces, NextByteTakesWhatFollows) {
  TestClient client;
  client.host.HostSends("xy");
  EXPECT_EQ(NextByte(client.c), 'x');
  EXPECT_EQ(NextByte(client.c), 'y');
  client.host.HostCloses();
  // The 0 could as well be a NUL from the host; streamEnded tells the two apart.
  EXPECT_EQ(NextByte(client.c), 0);
  EXPECT_TRUE(client.s.streamEnded);
}

TEST(Screen, QueuedTextIsWrittenWhenTheBufferFills) {
  TestClient client;
  QueueScreen(client.c, std::string(200, 'a'));
  EXPECT_EQ(client.Row(1), "");
  // 55 of the 200 fill the buffer to 255, which is written; the other 145 start the next one.
  QueueScreen(client.c, std::string(200, 'b'));
  EXPECT_EQ(client.s.screenBuf, std::string(145, 'b'));
  EXPECT_EQ(client.crt.WhereY(), 4);  // 255 characters: three rows and 15 columns
  EXPECT_EQ(client.crt.WhereX(), 16);
  FlushScreen(client.c);
  EXPECT_EQ(client.Row(3), std::string(40, 'a') + std::string(40, 'b'));
  EXPECT_TRUE(client.s.screenBuf.empty());
}

TEST(Screen, LongRunsArriveWhole) {
  TestClient client;
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>('a' + i % 26);
  client.RunWith(text);
  std::string shown;
  for (int row = 1; row <= 13; ++row) shown += client.Row(row);
  EXPECT_EQ(shown, text);
}

TEST(Screen, TextStillBufferedWhenTheHostClosesIsShown) {
  TestClient client;
  client.RunWith("$ exit\r\nlogout\r\nbye");
  EXPECT_EQ(client.Row(1), "$ exit");
  EXPECT_EQ(client.Row(2), "logout");
  EXPECT_EQ(client.Row(3), "bye");
}

TEST(Screen, LoneLineFeedMovesNothingAndCarriageReturnEndsTheLine) {
  TestClient client;
  client.RunWith("one\ntwo\rthree");
  EXPECT_EQ(client.Row(1), "onetwo");
  EXPECT_EQ(client.Row(2), "three");
}

struct CarriageCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> rows;  // from row 1
  int column, row;                // the cursor at the end
};

void PrintTo(const CarriageCase& c, std::ostream* os) { *os << c.name; }

class CarriageReturns : public testing::TestWithParam<CarriageCase> {};

// CR NUL returns to column 1 of the same row (RFC 854); CR LF and a lone CR end the line.
TEST_P(CarriageReturns, EndTheLineUnlessNulFollows) {
  const CarriageCase& c = GetParam();
  TestClient client;
  client.RunWith(c.bytes);
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    EXPECT_EQ(client.Row(int(i) + 1), c.rows[i]) << "row " << i + 1;
  }
  EXPECT_EQ(client.crt.WhereX(), c.column);
  EXPECT_EQ(client.crt.WhereY(), c.row);
}

// Strings with a NUL are given their length, as a plain literal would end at it. In CrThenCrNul
// the first CR ends the line, and the second returns to column 1 of row 2, where X lands. In
// CrNulThenNul the CR uses one NUL and the other is dropped. In CrLast the CR is held until the
// stream ends, then ends the line. In CrBeforeASequence the ESC shows that no NUL follows; 5 right
// of column 1 is 6, and x leaves the cursor at 7.
INSTANTIATE_TEST_SUITE_P(
    Rules, CarriageReturns,
    testing::Values(
        CarriageCase{"CrNulOverwritesTheSameRow", std::string("abc\r\0X", 6), {"Xbc", ""}, 2, 1},
        CarriageCase{"CrLf", "abc\r\nX", {"abc", "X"}, 2, 2},
        CarriageCase{"LoneCr", "abc\rX", {"abc", "X"}, 2, 2},
        CarriageCase{"CrNulLast", std::string("abc\r\0", 5), {"abc", ""}, 1, 1},
        CarriageCase{"CrLast", "abc\r", {"abc", ""}, 1, 2},
        CarriageCase{"CrThenCrNul", std::string("ab\r\r\0X", 6), {"ab", "X"}, 2, 2},
        CarriageCase{"CrNulThenNul", std::string("ab\r\0\0X", 6), {"Xb"}, 2, 1},
        CarriageCase{"CrNulOnTheBottomRowDoesNotScroll",
                     "\x1b[25;1Hbottom" + std::string("\r\0", 2) + "B", {""}, 2, 25},
        CarriageCase{"CrBeforeASequence", "ab\r\x1b[5Cx", {"ab", "     x"}, 7, 2}),
    [](const auto& info) { return info.param.name; });

TEST(CarriageReturns, TheNulMayComeInALaterRead) {
  TestClient client;
  client.host.HostSends("top\r\nabc\r");
  // Five turns take top, CR, LF, abc and CR; the last CR finds nothing after it and is held. The
  // spare turns find no bytes and must leave it held.
  for (int i = 0; i < 8; ++i) ShowReceived(client.c);
  // The text before the CR is shown while its next byte is awaited.
  EXPECT_EQ(client.Row(2), "abc");
  // The NUL arrives as a piece of its own and completes the held CR, so X overwrites the a.
  client.host.HostSends(std::string("\0X", 2));
  client.host.HostCloses();
  RelayUntilEnd(client.c);
  EXPECT_EQ(client.Row(1), "top");
  EXPECT_EQ(client.Row(2), "Xbc");
  EXPECT_EQ(client.Row(3), "");
}

TEST(Screen, BellBeepsAndNulIsDropped) {
  TestClient client;
  client.RunWith(std::string("a\0b\ac", 5));
  EXPECT_EQ(client.Row(1), "abc");
  EXPECT_EQ(client.crt.Beeps(), 1);
}

struct TabCase {
  int column;
  std::string text;
  int endColumn;
};

class TabStops : public testing::TestWithParam<TabCase> {};

TEST_P(TabStops, EveryEighthColumn) {
  TestClient client;
  client.crt.GotoXY(GetParam().column, 2);
  client.RunWith(GetParam().text);
  EXPECT_EQ(client.crt.WhereX(), GetParam().endColumn);
}

// From column 70 a tab goes to 73, x to 74, and the next tab moves 7 more, past column 80 to
// column 1. 200 x's leave the cursor at column 41, already a stop, so the tab moves a full 8 to
// 49.
INSTANTIATE_TEST_SUITE_P(Columns, TabStops,
                         testing::Values(TabCase{1, "abc\t", 9}, TabCase{1, "\t", 9},
                                         TabCase{8, "\t", 9}, TabCase{9, "\t", 17},
                                         TabCase{1, "\t\t\t", 25}, TabCase{70, "\tx\t", 1},
                                         TabCase{1, std::string(200, 'x') + "\t", 49}));

// The tab must flush the queue before it asks for the cursor's column; with abc still queued it
// would see column 1 and add 8 spaces instead of 5.
TEST(TabStops, TextQueuedBeforeTheTabCountsForItsColumn) {
  TestClient client;
  client.RunWith("abc\tdef\tg");
  EXPECT_EQ(client.Row(1), "abc     def     g");
}

struct KeyCase {
  const char* name;
  bool pcKeys, localEcho;
  std::string keys;
  std::string sent;
  std::string shown;  // row 1 of the screen
};

class Keys : public testing::TestWithParam<KeyCase> {};

TEST_P(Keys, GoToTheHostInOneSend) {
  const KeyCase& c = GetParam();
  TestClient client;
  client.s.pcKeys = c.pcKeys;
  client.s.localEcho = c.localEcho;
  client.crt.PushKeys(c.keys);
  RelayKeys(client.c);
  if (c.sent.empty()) {
    EXPECT_TRUE(client.host.sends().empty());
  } else {
    ASSERT_EQ(client.host.sends().size(), 1u);
    EXPECT_EQ(client.host.sends()[0], c.sent);
  }
  EXPECT_EQ(client.Row(1), c.shown);
  EXPECT_TRUE(client.crt.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Keys,
    testing::Values(
        KeyCase{"EnterWithLocalEcho", false, true, "ls\r", "ls\r\n", "ls"},
        KeyCase{"EnterWhenTheHostEchoes", false, false, "ls\r", "ls\r", ""},
        KeyCase{"BackspaceSwapped", false, false, "\x08\x7f", "\x7f\x08", ""},
        KeyCase{"BackspaceUnchangedWithPcKeys", true, false, "\x08\x7f", "\x08\x7f", ""},
        KeyCase{"NulDroppedWithoutPcKeys", false, false, std::string("a\0b", 3), "ab", ""},
        KeyCase{"NulAndKeyWithPcKeys", true, false, std::string("\0;", 2), std::string("\0;", 2),
                ""},
        KeyCase{"CtrlCIsAKey", false, false, "\x03", "\x03", ""},
        KeyCase{"CursorKeySequence", false, false, "\x1b[A", "\x1b[A", ""}),
    [](const auto& info) { return info.param.name; });

TEST(Keys, NulTwiceWithPcKeysEndsTheSession) {
  TestClient client;
  client.s.pcKeys = true;
  client.s.localEcho = false;
  // The a is collected, the two NULs set quit and add no byte, and b is still treated in the same
  // turn.
  client.crt.PushKeys(std::string("a\0\0b", 4));
  client.host.HostSends("left over");
  RelayUntilEnd(client.c);
  EXPECT_TRUE(client.s.quit);
  // The keys of the turn are all treated and sent, those after NUL NUL too.
  EXPECT_EQ(client.host.sends(), std::vector<std::string>{"ab"});
  EXPECT_EQ(client.Row(1), "left over");
}

TEST(Keys, ManyKeysAreAllSentOverSeveralTurns) {
  TestClient client;
  client.s.localEcho = false;
  std::string keys;
  for (int i = 0; i < 1000; ++i) keys += i % 10 == 9 ? '\r' : static_cast<char>('a' + i % 26);
  client.crt.PushKeys(keys);
  while (client.crt.KeyPressed()) RelayKeys(client.c);
  EXPECT_EQ(client.host.sent(), keys);
  // A turn stops taking keys at 254 bytes, and one key adds at most two, so a send stays within
  // 255.
  for (const auto& send : client.host.sends()) EXPECT_LE(send.size(), 255u);
}

TEST(Keys, LocalEchoComesAfterTheHostTextAlreadyReceived) {
  TestClient client;
  client.host.HostSends("name? ");
  ShowReceived(client.c);  // queued, not yet written
  client.crt.PushKeys("bob");
  RelayKeys(client.c);
  EXPECT_EQ(client.Row(1), "name? bob");
}

TEST(Keys, EscapeKeyEndsTheSessionAndOnlyTheKeysBeforeItGoOut) {
  // The second case makes 1 the escape key, so 29 is an ordinary key and is sent, while the x
  // after the 1 is not.
  struct Case {
    int escapeKey;
    std::string keys, sent;
    bool escaped;
  } cases[] = {
      {29, "ab\x1d" "cd", "ab", true},
      {1, "\x1d\x01x", "\x1d", true},
      {-1, "ab\x1d" "cd", "ab\x1d" "cd", false},  // no setting: Ctrl+] is a key for the host
  };
  for (const Case& c : cases) {
    TestClient client;
    client.s.localEcho = false;
    client.s.escapeKey = c.escapeKey;
    client.crt.PushKeys(c.keys);
    client.crt.EndInput();
    while (SessionGoesOn(client.c) && client.crt.KeyPressed()) RelayTurn(client.c);
    EXPECT_EQ(client.host.sent(), c.sent) << c.keys;
    EXPECT_EQ(client.s.escaped, c.escaped) << c.keys;
    EXPECT_EQ(SessionGoesOn(client.c), !c.escaped) << c.keys;
  }
}

TEST(Keys, EscapeKeyEndsAWaitInsideASequence) {
  // Cut inside a control sequence, right after an IAC, and inside a subnegotiation without its IAC
  // SE.
  for (std::string cut : {"\x1b[1", "\xff", "\xff\xfa\x18"}) {
    TestClient client;
    client.s.escapeKey = 29;
    client.host.HostSends("text" + cut);  // and nothing more, the connection kept open
    // The keys come once everything the host sent is taken: inside the wait for the rest.
    // A client that does not look at them meanwhile ends only when the host closes, later.
    int yields = 0;
    // Does nothing until the host's bytes are taken, then types the keys once. After that it
    // counts its calls and closes the host on the fourth, so a client that ignores the keys fails
    // the test instead of hanging.
    int pump = idle::AddPump([&] {
      if (yields > 0 && ++yields == 5) client.host.HostCloses();
      if (yields > 0 || !client.s.pending.empty() || client.host.Waiting() > 0) return;
      yields = 1;
      client.crt.PushKeys("ab\x1d");
    });
    RelayUntilEnd(client.c);
    // The pump refers to client and yields, which end with this pass of the loop.
    idle::RemovePump(pump);
    EXPECT_TRUE(client.s.escaped);
    EXPECT_EQ(client.host.sent(), "");  // ended at once: the keys held meanwhile go nowhere
    EXPECT_TRUE(client.Row(1).starts_with("text")) << client.Row(1);
  }
}

}  // namespace
