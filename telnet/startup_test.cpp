// tollan's start-up and session ends over the scripted stream network: the lookup, the
// connect, and a host that closes or breaks the connection, each with the exit code and
// the one line on standard error. No socket is opened.
#include "telnet/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "netlib/address.h"
#include "netlib/settings.h"
#include "netlib/testing/fake_stream_net.h"
#include "platform/console/testing/scripted_console.h"
#include "platform/process/exit_report.h"

namespace {

const IpAddress kHost = TextToAddress("10.0.0.2");

// What the host at 10.0.0.2:23 does: nothing listens there, it never answers the connect,
// or once connected it sends and then closes or resets.
enum class Host { None, Silent, SendsAndCloses, SendsThenResets };

struct StartCase {
  const char* name;
  std::vector<std::string> commandLine;
  std::string typed;  // at "Host : "
  Host host;
  bool sessionStarts;
  int code;
  std::string report;  // the line on standard error
  std::vector<std::pair<NetAddress, uint16_t>> connects;
  std::vector<std::string> shown;  // lines the screen has, in order
  friend void PrintTo(const StartCase& sc, std::ostream* os) { *os << sc.name; }
};

class TollanStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(TollanStart, EndsWithItsCodeAndReason) {
  const StartCase& sc = GetParam();
  SetCommandLine(sc.commandLine);
  console::ScriptedConsole crt;
  crt.PushKeys(sc.typed);
  crt.EndInput();
  FakeStreamNet net;
  net.hosts["telnet.example"] = kHost;
  net.sessionStarts = sc.sessionStarts;
  if (sc.host == Host::Silent) net.Silent(kHost, 23);
  const bool served = sc.host != Host::None && sc.host != Host::Silent;
  FakeStreamNet::Peers& peers = net.Serve(kHost, served ? 23 : 9,
                                          [&](FakeStreamPeer& peer) {
    peer.Sends("login: ");
    // Once the client has taken that, the host ends the connection.
    peer.onDrained = [how = sc.host](FakeStreamPeer& p) {
      if (how == Host::SendsAndCloses) p.Closes();
      if (how == Host::SendsThenResets) p.Resets();
    };
  });
  TelnetSession s;
  TelnetClient c{crt, net, s};
  ::testing::internal::CaptureStderr();
  process::RecordFailure(0, "", "", "");  // what an earlier case recorded is not this one's
  int code = RunTollan(c);
  process::WriteFailureReport();
  std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, sc.code);
  EXPECT_EQ(code == 0 ? "" : report, sc.report);
  EXPECT_EQ(net.connects, sc.connects);
  std::string transcript = crt.Transcript();
  std::size_t at = 0;
  for (const std::string& line : sc.shown) {
    at = transcript.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in\n" << transcript;
  }
  // However it ended, the connection is closed in order (not reset by the exit handler)
  // and the session ended.
  for (const auto& peer : peers) {
    EXPECT_TRUE(peer->ClosedByClient());
    EXPECT_FALSE(peer->ResetByClient());
  }
  EXPECT_EQ(net.cleanedUp, sc.sessionStarts);
}

const std::vector<std::pair<NetAddress, uint16_t>> kToHost{{kHost, 23}};

INSTANTIATE_TEST_SUITE_P(
    Ends, TollanStart,
    ::testing::Values(
        StartCase{"UnknownHost", {"nowhere.example"}, "", Host::None, true, 1,
                  "tollan: nowhere.example: Name or service not known\n", {}, {}},
        StartCase{"NoSession", {"telnet.example"}, "", Host::None, false, 5,
                  "tollan: the socket session could not be started\n", {}, {}},
        StartCase{"Refused", {"telnet.example"}, "", Host::None, true, 3,
                  "tollan: 10.0.0.2:23: Connection refused\n", kToHost,
                  {"Trying 10.0.0.2"}},
        StartCase{"NoAnswerToTheConnect", {"telnet.example"}, "", Host::Silent, true, 3,
                  "tollan: 10.0.0.2:23: Connection timed out\n", kToHost,
                  {"Trying 10.0.0.2"}},
        StartCase{"PortParameter", {"telnet.example", "2323"}, "", Host::None, true, 3,
                  "tollan: 10.0.0.2:2323: Connection refused\n", {{kHost, 2323}}, {}},
        StartCase{"HostAndPortTyped", {}, "telnet.example 2323\r", Host::None, true, 3,
                  "tollan: 10.0.0.2:2323: Connection refused\n", {{kHost, 2323}},
                  {"Host : "}},
        StartCase{"HostCloses", {"telnet.example"}, "", Host::SendsAndCloses, true, 0, "",
                  kToHost, {"Trying 10.0.0.2", "Connected", "login:"}},
        StartCase{"ConnectionReset", {"10.0.0.2"}, "", Host::SendsThenResets, true, 0, "",
                  kToHost, {"Trying 10.0.0.2", "Connected", "login:"}}));

}  // namespace
