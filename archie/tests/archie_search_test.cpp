// seekwell's search over the scripted datagram network: the server's lookup, the request,
// the retransmissions, the reply read and listed, the socket closed; no socket is opened.
#include "archie/archie_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archie/textview/tests/fake_surface.h"
#include "netlib/testing/fake_datagram_net.h"
#include "platform/clock/testing/fake_clock.h"
#include "protocol/ardp_header.h"
#include "protocol/prospero_reply.h"

namespace {

constexpr winsock::HWND kWindow = 77;
constexpr unsigned kMessage = 1124;
const IpAddress kServer = TextToAddress("198.18.0.9");

// A reply datagram of the search's connection: header of the reply form, then the text.
FakeReply Reply(const ArchieSearch& search, uint16_t seq, uint16_t total, const std::string& text) {
  std::string bytes = ArdpDatagram(RequestHeader(search.query.connectionId, seq, total, 0), text);
  return {std::vector<uint8_t>(bytes.begin(), bytes.end()), kServer, 1600, true};
}

std::string Entry(std::string_view host, std::string_view directory, std::string_view name,
                  int64_t size) {
  std::string text;
  AppendLinkText(text, {host, directory, name, size, "-rw-r--r--", "19930512143000Z"});
  return text;
}

std::string RequestText(const SentDatagram& sent) {
  return std::string(sent.payload.begin() + kArdpRequestHeaderLength, sent.payload.end());
}

class ArchieSearchTest : public ::testing::Test {
 protected:
  ArchieSearchTest() : view(surface, 1000), search(net, program) {
    net.hosts["archie.test"] = kServer;
    program.serverHost = "archie.test:1600";
  }

  // Polls as the window's socket notifications would, until the search is over or the
  // polls read nothing.
  std::vector<Text> PollAll() {
    std::vector<Text> statuses;
    for (Text status; !search.Complete() && !search.Failed() &&
                      !(status = search.PollTransaction()).empty();)
      statuses.push_back(status);
    return statuses;
  }

  timing::FakeClock clock;
  FakeDatagramNet net{NetOptions{.readsBoundName = false}};
  ArchieProgram program;
  FakeSurface surface;
  TextViewModel view;
  ArchieSearch search;
};

TEST_F(ArchieSearchTest, SearchSendsTheRequestToTheServerAndListsItsReply) {
  search.FindServer();
  EXPECT_EQ(program.serverAddress, kServer);
  EXPECT_EQ(program.serverPort, 1600);

  // The server answers the request with two datagrams, the second first.
  net.onSend = [&](FakeDatagramNet& n, const SentDatagram&) {
    n.Queue(Reply(search, 2, 2, Entry("b.org", "/src", "x.tar", 99)));
    n.Queue(Reply(search, 1, 2, Entry("a.b.c", "/pub", "x.tar", 1234)));
  };
  search.Start("x.tar", true, 100, kWindow, kMessage);
  EXPECT_EQ(net.openSockets, 1);
  EXPECT_EQ(net.selected.window, kWindow);
  EXPECT_EQ(net.selected.message, kMessage);
  EXPECT_EQ(net.selected.events, uint32_t(winsock::FD_READ));

  EXPECT_EQ(PollAll(), (std::vector<Text>{"query", "2 timeout 10", "1 timeout 10"}));
  ASSERT_TRUE(search.Complete());
  ASSERT_EQ(net.sent.size(), 1u);
  EXPECT_EQ(net.sent[0].via, SentVia::Udp);
  EXPECT_EQ(net.sent[0].to, kServer);
  EXPECT_EQ(net.sent[0].port, 1600);
  EXPECT_EQ(RequestText(net.sent[0]),
            "VERSION 1\nAUTHENTICATOR UNAUTHENTICATED nobody\n"
            "DIRECTORY ASCII ARCHIE/MATCH(100,0,=)/x.tar\nLIST ATTRIBUTES COMPONENTS\n");

  EXPECT_EQ(search.ListAndEnd(view, "", OutputFormat::Short, false), 2u);
  EXPECT_EQ(ViewLines(view), (std::vector<std::string>{
                                 "19930512143000Z  1234 a.b.c /pub/x.tar",
                                 "19930512143000Z    99 b.org /src/x.tar",
                                 ""}));
  EXPECT_EQ(net.openSockets, 0);
  EXPECT_TRUE(search.query.request.Empty());
}

TEST_F(ArchieSearchTest, UnansweredRequestIsSentAgainUntilTheSearchEnds) {
  search.FindServer();
  search.Start("gcc", false, 100, kWindow, kMessage);
  EXPECT_EQ(search.PollTransaction(), "query");
  // The window's timer ticks: the request goes again after 5, then 10 seconds.
  for (int waitMs : {4999, 1, 9999, 1}) {
    clock.AdvanceMs(waitMs);
    search.CheckRetransmit();
  }
  ASSERT_EQ(net.sent.size(), 3u);
  EXPECT_NE(RequestText(net.sent[2]).find("ARCHIE/MATCH(100,0,R)/gcc\n"), std::string::npos);
  EXPECT_EQ(net.sent[2].payload, net.sent[0].payload);  // acknowledging nothing

  // Aborted: the socket is closed, a late reply is not read.
  net.Queue(Reply(search, 1, 1, Entry("a.b.c", "/pub", "gcc", 1)));
  search.End();
  EXPECT_EQ(net.openSockets, 0);
  EXPECT_EQ(search.PollTransaction(), "");
}

TEST_F(ArchieSearchTest, ReplyPastWhatOneMayHoldEndsTheSearchAsFailed) {
  search.FindServer();
  net.onSend = [&](FakeDatagramNet& n, const SentDatagram&) {
    n.Queue(Reply(search, 1, 65535, "LINK x\n"));
  };
  search.Start("x", true, 100, kWindow, kMessage);
  EXPECT_EQ(PollAll(), (std::vector<Text>{"query", "1 timeout 10"}));
  EXPECT_TRUE(search.Failed());
  EXPECT_FALSE(search.Complete());
  search.End();
  EXPECT_EQ(net.openSockets, 0);
}

}  // namespace
