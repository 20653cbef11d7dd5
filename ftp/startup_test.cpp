// ferrix's start-up and session ends over the scripted stream network: the lookup, the
// connect, a control connection the server ends or breaks, and a whole short session,
// each with the exit code and the one line on standard error. No socket is opened.
#include "ftp/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ftp/ftp_session.h"
#include "netlib/address.h"
#include "netlib/settings.h"
#include "netlib/testing/fake_stream_net.h"
#include "platform/console/testing/scripted_console.h"
#include "platform/process/exit_report.h"

namespace {

const IpAddress kServer = TextToAddress("10.0.0.2");

// A server that greets, then answers each command line by its verb ("" answers nothing);
// `afterGreeting` is what it does next (nothing, close, reset).
enum class Then { Answer, Close, Reset };
struct FtpServer {
  Then then = Then::Answer;
  std::map<std::string, std::string> replies{
      {"USER", "331 password please\r\n"}, {"PASS", "230 in\r\n"}, {"QUIT", "221 bye\r\n"}};

  void Connected(FakeStreamPeer& peer) const {
    peer.Sends("220 ready\r\n");
    if (then == Then::Close) peer.Closes();
    if (then == Then::Reset) peer.Resets();
    peer.onReceive = [this, line = std::string()](FakeStreamPeer& p,
                                                  const std::string& bytes) mutable {
      line += bytes;
      for (std::size_t end; (end = line.find("\r\n")) != std::string::npos; line.erase(0, end + 2)) {
        std::string verb = line.substr(0, std::min(end, line.find(' ')));
        for (char& ch : verb) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (auto reply = replies.find(verb); reply != replies.end()) p.Sends(reply->second);
      }
    };
  }
};

struct StartCase {
  const char* name;
  std::vector<std::string> commandLine;
  bool served;          // a server listens at 10.0.0.2:21
  Then then;
  bool sessionStarts;
  int code;
  std::string report;   // the line on standard error ("" for none)
  std::vector<std::pair<NetAddress, uint16_t>> connects;
  friend void PrintTo(const StartCase& sc, std::ostream* os) { *os << sc.name; }
};

class FerrixStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(FerrixStart, EndsWithItsCodeAndReason) {
  const StartCase& sc = GetParam();
  SetCommandLine(sc.commandLine);
  console::ScriptedConsole crt;
  crt.SetBreak(false);
  crt.EndInput();  // nothing typed: every question ends as at the end of input
  FakeStreamNet net;
  net.hosts["ftp.example"] = kServer;
  net.sessionStarts = sc.sessionStarts;
  FtpServer server;
  server.then = sc.then;
  FakeStreamNet::Peers& peers =
      sc.served ? net.Serve(kServer, 21, [&](FakeStreamPeer& p) { server.Connected(p); })
                : net.Serve(kServer, 9);  // another port: none of the cases' own
  FtpClient c(crt, net);
  ::testing::internal::CaptureStderr();
  process::RecordFailure(0, "", "", "");  // what an earlier case recorded is not this one's
  int code = RunFerrix(c);
  process::WriteFailureReport();
  std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, sc.code);
  EXPECT_EQ(code == 0 ? "" : report, sc.report);
  EXPECT_EQ(net.connects, sc.connects);
  // However it ended, the connection is closed in order (not reset by the exit handler)
  // and the session ended.
  for (const auto& peer : peers) {
    EXPECT_TRUE(peer->ClosedByClient());
    EXPECT_FALSE(peer->ResetByClient());
  }
  EXPECT_EQ(net.cleanedUp, sc.sessionStarts);
}

const std::vector<std::pair<NetAddress, uint16_t>> kToServer{{kServer, 21}};

INSTANTIATE_TEST_SUITE_P(
    Ends, FerrixStart,
    ::testing::Values(
        StartCase{"UnknownHost", {"nowhere.example"}, true, Then::Answer, true, 1,
                  "ferrix: nowhere.example: Name or service not known\n", {}},
        StartCase{"NoHostGiven", {}, true, Then::Answer, true, 1,
                  "ferrix: no host name given\n", {}},
        StartCase{"NoSession", {"ftp.example"}, true, Then::Answer, false, 5,
                  "ferrix: the socket session could not be started\n", {}},
        StartCase{"Refused", {"ftp.example"}, false, Then::Answer, true, 3,
                  "ferrix: 10.0.0.2:21: Connection refused\n", kToServer},
        StartCase{"PortOfTheHostText", {"10.0.0.2:2121"}, false, Then::Answer, true, 3,
                  "ferrix: 10.0.0.2:2121: Connection refused\n", {{kServer, 2121}}},
        StartCase{"ClosedAfterTheGreeting", {"ftp.example", "-a"}, true, Then::Close, true, 4,
                  "ferrix: 10.0.0.2:21: connection closed by the server\n", kToServer},
        StartCase{"ResetAfterTheGreeting", {"ftp.example", "-a"}, true, Then::Reset, true, 4,
                  "ferrix: 10.0.0.2:21: connection lost: Connection reset by peer\n",
                  kToServer},
        StartCase{"SessionToItsEnd", {"ftp.example", "-a"}, true, Then::Answer, true, 0, "",
                  kToServer}));

TEST(FerrixStart, AnonymousLoginThenQuitAtTheEndOfInput) {
  SetCommandLine({"ftp.example", "-a"});
  console::ScriptedConsole crt;
  crt.SetBreak(false);
  crt.EndInput();
  FakeStreamNet net;
  net.hosts["ftp.example"] = kServer;
  net.names[net.localAddress] = "here.example";
  FtpServer server;
  FakeStreamNet::Peers& peers =
      net.Serve(kServer, 21, [&](FakeStreamPeer& p) { server.Connected(p); });
  FtpClient c(crt, net);
  EXPECT_EQ(RunFerrix(c), 0);
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0]->Received(),
            "user anonymous\r\npass anonymous@here.example\r\nQUIT\r\n");
  std::string shown = crt.Transcript();
  for (const char* line : {"trying 10.0.0.2", "220 ready", "230 in", "221 bye"})
    EXPECT_NE(shown.find(line), std::string::npos) << line << " in\n" << shown;
}

}  // namespace
