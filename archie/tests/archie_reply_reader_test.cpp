/*
 * Builds reply packet lists in memory and compares the tokens read from them with the expected
 * ones. FillReply or a hand-built ArdpPacket supplies the packets, RewindReply puts the read
 * position at the start, and NextToken is called until AtReplyEnd. The position is kept with the
 * reply list, so a list must be rewound before it is read again. The cases cover splitting within
 * a packet, crossing into the next one, and finding where the text begins behind a header.
 */
#include "archie/archie_reply_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "archie/tests/ardp_peer_fixture.h"
#include "archie/tests/reply_fixture.h"

namespace {

using namespace std::string_literals;

// Every token up to the end of the reply.
std::vector<std::string> AllTokens(ArdpTransaction& tx) {
  std::vector<std::string> tokens;
  ListingState listing;
  RewindReply(tx.replies, listing);
  // An empty token can be a real one, so the end is asked of AtReplyEnd and not read from the
  // token. The guard turns a reader that stops advancing into a failed comparison instead of a
  // hang.
  for (int guard = 0; !AtReplyEnd(tx.replies) && guard < 10000; ++guard) {
    tokens.push_back(NextToken(tx.replies));
  }
  return tokens;
}

struct TokenCase {
  const char* name;
  std::vector<std::string> packets;
  std::vector<std::string> tokens;
};

TEST(ReplyReaderTest, SplitsTheReplyIntoTokens) {
  // 45 bytes more than the 255 a token keeps: the case expects z straight after the cut word, so
  // the other 45 must be consumed and not come back as a second token.
  const std::string longWord(300, 'w');
  const std::vector<TokenCase> cases = {
      {"words and line ends", {"LINK L FILE\nNEXT\n"}, {"LINK", "L", "FILE", "\n", "NEXT", "\n"}},
      {"runs of spaces", {"  a   b  \n"}, {"a", "b", "\n"}},
      {"quoted text is one token", {"x 'a b' y\n"}, {"x", "a b", "y", "\n"}},
      {"quote right after a word", {"ab'c d'\n"}, {"ab'c", "d'", "\n"}},
      {"empty quotes", {"'' z"}, {"", "z"}},
      {"unterminated quote ends with its packet", {"'a b\nc", "d e"}, {"a b\nc", "d", "e"}},
      {"word cut by a packet boundary", {"LIN", "K x\n"}, {"LIN", "K", "x", "\n"}},
      {"packets of only a header are passed over", {"a", "", "", "b"}, {"a", "b"}},
      {"control bytes are tokens of their own", {"a\rb\tc\n"}, {"a\rb\tc", "\n"}},
      {"control byte after spaces", {"  \r  x"}, {"\r", "x"}},
      {"NUL after a word skips the rest of the packet", {"a\0b c"s, "d"}, {"a", "d"}},
      {"NUL after a quote skips the rest", {"'q'\0zz"s, "d"}, {"q", "d"}},
      {"NUL token", {"\0\nx"s}, {"\0"s, "\n", "x"}},
      {"only spaces left: empty token, packet used up", {"a   ", "b"}, {"a", "", "b"}},
      {"255-byte cut, the rest consumed", {longWord + " z"}, {std::string(255, 'w'), "z"}},
      {"bytes 128..255 belong to words", {"\xe9t\xe9 \xff"}, {"\xe9t\xe9", "\xff"}},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    ArdpTransaction tx;
    timing::FakeClock clock;
    FillReply(tx, c.packets);
    EXPECT_EQ(AllTokens(tx), c.tokens);
  }
}

TEST(ReplyReaderTest, HeaderlessPacketIsAllText) {
  ArdpTransaction tx;
  timing::FakeClock clock;
  FillReply(tx, {"LINK x"}, 0);
  EXPECT_EQ(AllTokens(tx), (std::vector<std::string>{"LINK", "x"}));
}

TEST(ReplyReaderTest, EndOfReplyGivesEmptyTokensAndRewindStartsAgain) {
  ArdpTransaction tx;
  timing::FakeClock clock;
  FillReply(tx, {"one"});
  ListingState listing;
  RewindReply(tx.replies, listing);
  EXPECT_EQ(NextToken(tx.replies), "one");
  EXPECT_TRUE(AtReplyEnd(tx.replies));
  EXPECT_EQ(NextToken(tx.replies), "");
  listing.lastHost = "h";
  RewindReply(tx.replies, listing);
  EXPECT_TRUE(listing.lastHost.empty());
  EXPECT_EQ(listing.today.year, 1994);
  EXPECT_EQ(NextToken(tx.replies), "one");
}

TEST(ReplyReaderTest, TextStartsRightAfterAHeaderOfAnyLength) {
  struct Case {
    int firstByte;
    std::vector<std::string> tokens;
  };
  std::vector<Case> cases;
  // The length counts byte 0 itself, so length 1 puts the text at index 1 and length 19 at index
  // 19.
  for (int length = 1; length < 20; ++length) cases.push_back({length, {"x", "y"}});
  // From 20 on, byte 0 is no header length but the first character of the text.
  cases.push_back({20, {"\x14", "x", "y"}});
  cases.push_back({'L', {"L", "x", "y"}});
  cases.push_back({255, {"\xff", "x", "y"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstByte);
    ArdpTransaction tx;
    timing::FakeClock clock;
    auto packet = std::make_unique<ArdpPacket>();
    packet->seq = 1;
    packet->data.fill('#');  // header bytes that would read as text if not skipped
    packet->data[0] = uint8_t(c.firstByte);
    const std::string text = " x y";
    // Length 5 puts the text at index 5, and the filler at 1 to 4 must be skipped. From 20 on the
    // text goes to index 1, so byte 0 and the space after it read as a token of one character.
    std::size_t at = c.firstByte < 20 ? std::size_t(c.firstByte) : 1;
    std::copy(text.begin(), text.end(), packet->data.begin() + long(at));
    packet->length = uint16_t(at + text.size());
    tx.replies.Insert(std::move(packet));
    EXPECT_EQ(AllTokens(tx), c.tokens);
  }
}

TEST(ReplyReaderTest, HeaderLongerThanItsPacketReadsNoText) {
  ArdpTransaction tx;
  timing::FakeClock clock;
  FillReply(tx, {"a", "b"});
  // FillReply left 10 here, 9 header bytes and the letter a.
  tx.replies.At(0).length = 3;  // header says 9 bytes, the datagram had 3
  EXPECT_EQ(AllTokens(tx), (std::vector<std::string>{"b"}));
}

}  // namespace
