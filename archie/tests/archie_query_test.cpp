/*
 * Follows an Archie query from the request text to the lines in the view. The request tests build
 * datagrams and read their text back without a network. The listing tests fill the transaction's
 * replies in one of two ways, by a whole query against a peer on a local port or directly with
 * FillReply, and then let ListReply write them to a view on a fake surface. The replies must still
 * be held while they are listed, so Done comes after ListReply.
 */
#include "archie/archie_query.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archie/archie_reply_reader.h"
#include "archie/reply_listing.h"
#include "archie/tests/ardp_peer_fixture.h"
#include "archie/tests/reply_fixture.h"
#include "archie/textview/tests/fake_surface.h"

namespace {

using namespace std::string_literals;

// The text of request packet i (1-based), header left out.
std::string RequestText(ArdpTransaction& tx, std::size_t i) {
  // The packet's length counts its header too, so the text runs from the end of the header to that
  // length.
  const ArdpPacket& p = tx.request.At(i - 1);
  return std::string(p.data.begin() + kArdpRequestHeaderLength, p.data.begin() + p.length);
}

TEST(ArchieRequestTest, FourLinesInOneDatagramWithTheMatchType) {
  for (bool exact : {true, false}) {
    ArdpTransaction tx;
    tx.Init();
    BuildArchieRequest(tx, "abc", exact);
    ASSERT_EQ(tx.request.Count(), 1u);
    EXPECT_EQ(RequestText(tx, 1), std::string("VERSION 1\nAUTHENTICATOR UNAUTHENTICATED nobody\n") +
                                      "DIRECTORY ASCII ARCHIE/MATCH(100,0," + (exact ? "=" : "R") +
                                      ")/abc\nLIST ATTRIBUTES COMPONENTS\n");
  }
}

TEST(ArchieRequestTest, MaxHitsIsTheFirstNumber) {
  for (uint16_t maxHits : {1, 624, 1000, 5000}) {
    ArdpTransaction tx;
    tx.Init();
    BuildArchieRequest(tx, "abc", false, maxHits);
    // The line feed in front and the comma behind pin the number down: it must be in a line of its
    // own, and 100 could not pass for 1000.
    EXPECT_NE(RequestText(tx, 1).find("\nDIRECTORY ASCII ARCHIE/MATCH(" + std::to_string(maxHits) +
                                      ",0,R)/abc\n"),
              std::string::npos);
  }
}

TEST(ArchieRequestTest, LongTargetIsCutAndTheLineKeepsItsLineFeed) {
  // These 38 characters, 216 of the target and the line feed make 255, the most a request line may
  // hold. The cut has to fall on the target: without its line feed this line would run into LIST
  // ATTRIBUTES.
  const std::string line3 = "DIRECTORY ASCII ARCHIE/MATCH(100,0,R)/";
  // 216 target characters fill the line with its line feed; longer ones lose their end.
  for (std::size_t length : {216u, 217u, 240u, 300u}) {
    SCOPED_TRACE(length);
    ArdpTransaction tx;
    tx.Init();
    BuildArchieRequest(tx, std::string(length, 't'), false);
    EXPECT_EQ(RequestText(tx, 1), "VERSION 1\nAUTHENTICATOR UNAUTHENTICATED nobody\n" + line3 +
                                      std::string(216, 't') + "\nLIST ATTRIBUTES COMPONENTS\n");
  }
}

TEST(ArchieRequestTest, LinesGoWholeIntoDatagramsBelow1024Bytes) {
  ArdpTransaction tx;
  tx.Init();
  const std::string line(254, 'x');
  // Each line is 255 bytes with its line feed, so five of them split into three and two: 774 and
  // 519 bytes with the 9-byte headers.
  for (int i = 0; i < 5; ++i) tx.AppendRequestLine(line + "\n");
  ASSERT_EQ(tx.request.Count(), 2u);
  EXPECT_EQ(tx.request.At(0).seq, 1);
  EXPECT_EQ(tx.request.At(1).seq, 2);
  EXPECT_EQ(tx.request.At(0).length, 9 + 3 * 255);  // a fourth line would make 1029
  EXPECT_EQ(tx.request.At(1).length, 9 + 2 * 255);
}

class ListingTest : public ::testing::Test {
 protected:
  // The view is built on surface, which therefore has to be declared before it.
  ListingTest() : view(surface, 1000) { }

  // Runs a whole query against the peer, then lists the reply.
  void Query(const std::vector<std::string>& peerOptions, const std::string& suffix,
             OutputFormat format) {
    ArdpPeer peer(peerOptions);
    // A failed ASSERT leaves only Query, not the test that called it, so the comparisons after the
    // call still run and fail as well.
    ASSERT_TRUE(peer.Started());
    QueryLink query(tx, peer.Port());
    ASSERT_TRUE(query.Open());
    // Init comes before the request is built, so each Query starts afresh although the tests reuse
    // one transaction.
    tx.Init();
    BuildArchieRequest(tx, "x", false);
    ASSERT_TRUE(RunQuery(query.link, tx));
    ListReply(tx, view, suffix, format);
    tx.Done();
  }

  timing::FakeClock clock;
  ArdpTransaction tx;
  FakeSurface surface;
  TextViewModel view;
};

// Three entries over three small datagrams, the last one first.
const std::vector<std::string> kPeer = {
    "--entry", "a.b.c /pub/x.tar 1234 -rw-r--r-- 199305121430",
    "--entry", "a.b.c /pub/y.gz 99 -rw-r--r-- 199402010000",
    "--entry", "ftp.other.org /src/z 5 drwxr-xr-x 199406301200",
    "--packet-text", "250", "--order", "3,2,1"};

TEST_F(ListingTest, ShortFormIsOneLinePerEntry) {
  Query(kPeer, "", OutputFormat::Short);
  // The peer sends its datagrams in the order 3,2,1, yet the lines follow the reply's order. The
  // empty last line is what follows the final line end.
  EXPECT_EQ(ViewLines(view), (std::vector<std::string>{
                                 "199305121430  1234 a.b.c /pub/x.tar",
                                 "199402010000    99 a.b.c /pub/y.gz",
                                 "199406301200     5 ftp.other.org /src/z",
                                 ""}));
}

TEST_F(ListingTest, LongFormGroupsByHostAndDirectory) {
  Query(kPeer, "", OutputFormat::Long);
  // The second entry shares host and directory with the first and gets neither heading again. The
  // dates depend on the fake clock's day: 1993 for May 1993 and a month for February 1994 fit a
  // day from May 1994 to January 1995.
  EXPECT_EQ(ViewLines(view), (std::vector<std::string>{
                                 "",
                                 "Host a.b.c",
                                 "",
                                 "     Location: /pub",
                                 "            FILE -rw-r--r--       1234   1993 14:30  x.tar",
                                 "            FILE -rw-r--r--         99 Feb 01 00:00  y.gz",
                                 "",
                                 "Host ftp.other.org",
                                 "",
                                 "     Location: /src",
                                 "       DIRECTORY drwxr-xr-x          5 Jun 30 12:00  z",
                                 ""}));
}

TEST_F(ListingTest, SuffixKeepsMatchingHostsOnly) {
  Query(kPeer, ".ORG", OutputFormat::Short);
  EXPECT_EQ(ViewLines(view),
            (std::vector<std::string>{"199406301200     5 ftp.other.org /src/z", ""}));
  // Entries after the last one kept leave one empty line.
  Query(kPeer, ".c", OutputFormat::Long);
  EXPECT_EQ(ViewLines(view), (std::vector<std::string>{
                                 "",
                                 "Host a.b.c",
                                 "",
                                 "     Location: /pub",
                                 "            FILE -rw-r--r--       1234   1993 14:30  x.tar",
                                 "            FILE -rw-r--r--         99 Feb 01 00:00  y.gz",
                                 "",
                                 ""}));
  // No entry is kept, but the parse that ran to the reply's end still gives one empty record,
  // written as an empty line; the second empty string is what follows its line end.
  Query(kPeer, "nowhere", OutputFormat::Short);
  EXPECT_EQ(ViewLines(view), (std::vector<std::string>{"", ""}));
}

TEST_F(ListingTest, ManyDatagramsInRandomOrderListInReplyOrder) {
  Query({"--generate", "400", "--packet-text", "300", "--order", "random", "--seed", "3",
         "--burst", "20"},
        "", OutputFormat::Short);
  std::vector<std::string> lines = ViewLines(view);
  // 400 entries and the empty line after the last line end. The check is an ASSERT because the
  // loop below indexes the lines.
  ASSERT_EQ(lines.size(), 401u);
  for (int i = 0; i < 400; ++i) {
    // With .tar.Z behind the number, /file1 cannot match the line of /file10.
    ASSERT_NE(lines[std::size_t(i)].find("/file" + std::to_string(i) + ".tar.Z"), std::string::npos)
        << lines[std::size_t(i)];
  }
}

TEST_F(ListingTest, ServerMessageListsItsFirstWords) {
  FillReply(tx, {"ERROR Directory not found\nSecond line\n"});
  // Without wholeErrors a line that is no LINK entry is reduced to its first word, which becomes
  // the record's host and is written alone because there is no path.
  ListReply(tx, view, "", OutputFormat::Long);
  EXPECT_EQ(ViewLines(view), (std::vector<std::string>{"ERROR", "Second", ""}));
}

TEST_F(ListingTest, WholeErrorsShowTheServersLineAsItIs) {
  // (packets, the view's lines): only a line that starts with ERROR is shown whole.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"ERROR bad regular expression: missing ]\nSecond line\n"},
       {"ERROR bad regular expression: missing ]", "Second", ""}},
      {{"ERROR  two  spaces 'and quotes'\n"}, {"ERROR  two  spaces 'and quotes'", ""}},
      {{"ERROR\n"}, {"ERROR", ""}},
      {{"ERROR at the packet's end", "next\n"}, {"ERROR at the packet's end", "next", ""}},
      {{"ERROR cut\0hidden\n"s, "after\n"}, {"ERROR cut", "after", ""}},
      {{"ERROR " + std::string(300, 'r') + "\n"}, {"ERROR " + std::string(249, 'r'), ""}},
      {{"ERRORS are words\n"}, {"ERRORS", ""}},
  };
  // A whole line ends at its line feed, at a NUL or at the packet's end, whichever is first, and
  // is cut at 255 characters: "ERROR " and 249 of the 300 letters. ERRORS shows that the word has
  // to match in full.
  for (const auto& [packets, lines] : cases) {
    SCOPED_TRACE(packets[0].substr(0, 40));
    FillReply(tx, packets);
    ListReply(tx, view, "", OutputFormat::Long, true);
    EXPECT_EQ(ViewLines(view), lines);
    tx.Done();
  }
}

TEST_F(ListingTest, TheHitsCountedAreTheReplysEntriesThoseTheSuffixDropsToo) {
  std::string text;
  for (int i = 0; i < 7; ++i) {
    // Three entries from a.org and four from b.net.
    text += "LINK L FILE n INTERNET-D archie ASCII ARCHIE/HOST/" + std::string(i < 3 ? "a.org" : "b.net") +
            "/f" + std::to_string(i) + " 0\nLINK-INFO X LAST-MODIFIED ASCII 199401011200\n";
  }
  FillReply(tx, {text});
  // ListedStatus compares this count with the number asked for, so entries hidden by the suffix
  // have to be in it; otherwise a reply that the server stopped at its limit would look complete.
  EXPECT_EQ(ListReply(tx, view, "", OutputFormat::Short), 7u);
  EXPECT_EQ(ListReply(tx, view, ".org", OutputFormat::Short), 7u);  // listed again: counted anew
  for (int i = 0; i < 3; ++i) EXPECT_NE(ViewLines(view)[std::size_t(i)].find("a.org /f"), std::string::npos);
  FillReply(tx, {"ERROR no\n"});
  // An ERROR line is listed but is no LINK entry, so it adds nothing. The result 0 also shows that
  // FillReply replaced the seven entries from before.
  EXPECT_EQ(ListReply(tx, view, "", OutputFormat::Short, true), 0u);
}

TEST_F(ListingTest, EntryCutAt255CharactersStillEndsItsLine) {
  // The day is fixed so that January 1994 is recent and shows as "Jan 01".
  clock.today = {1994, 5, 15, 0};
  const std::string dir = "/" + std::string(150, 'd');
  auto entry = [&](const std::string& name) {
    return "LINK L FILE n INTERNET-D archie ASCII ARCHIE/HOST/" + std::string(60, 'h') + dir + "/" +
           name + " 0\nLINK-INFO X LAST-MODIFIED ASCII 199401011200\n";
  };
  FillReply(tx, {entry("first"), entry("second")});
  ListReply(tx, view, "", OutputFormat::Long);
  std::vector<std::string> lines = ViewLines(view);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[3].substr(0, 15), "     Location: ");
  EXPECT_EQ(lines[3].size(), 15 + dir.size());
  // The entry line lost its end to the cut; the second entry has a line of its own.
  EXPECT_EQ(lines[4].substr(0, 16), "            FILE");
  EXPECT_EQ(lines[5], "            FILE                       Jan 01 12:00  second");
  EXPECT_EQ(lines[6], "");
}

// Malformed reply text: the listing ends, reads nothing beyond its packets and
// lists what the grammar gives.
TEST_F(ListingTest, MalformedReplyTextStillEnds) {
  // These replies hold an unclosed quote, NULs, only spaces, an empty packet, names and values
  // beyond 255 characters, and entries that break off between keywords.
  const std::vector<std::vector<std::string>> replies = {
      {"LINK L FILE 'unterminated INTERNET-D h ASCII /p", "LINK-INFO X LAST-MODIFIED ASCII 1\n"},
      {"\0\0\0"s, "LINK\0INTERNET-D\0h\0"s, "   ", ""},
      {"LINK L FILE n INTERNET-D archie ASCII ARCHIE/HOST/" + std::string(400, 'h') + "/f 0\n" +
       "LINK-INFO X LAST-MODIFIED ASCII " + std::string(300, '9') + "\n"},
      {"LINK L FILE n ASCII no-internet-d\nLINK-INFO X SIZE ASCII 1\n"},
      {"LINK-INFO", "LINK", "INTERNET-D", "LINK-INFO A LAST-MODIFIED"},
      {std::string(1463, ' ')},
  };
  for (const auto& packets : replies) {
    FillReply(tx, packets);
    ListReply(tx, view, "", OutputFormat::Long);
    // What is listed matters less here than that ListReply returns and that no line passes the
    // 255-character limit.
    EXPECT_GE(view.Count(), 1);
    for (const std::string& line : ViewLines(view)) EXPECT_LE(line.size(), 255u);
  }
}

}  // namespace
