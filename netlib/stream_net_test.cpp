/*
 * Checks the order and the outcome of connecting to a list of addresses, on a scripted network
 * with no real sockets. Each case gives a list, the attempts expected from it and the result; one
 * test body runs them all and compares what the callback was told with what the network recorded.
 */
#include "netlib/stream_net.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "netlib/testing/fake_stream_net.h"

namespace {

const NetAddress kServed = TextToAddress("10.0.0.2");
// Never registered with the fake network, so a connect to it is expected to be refused.
const NetAddress kRefusing = TextToAddress("10.0.0.3");
const NetAddress kSilent = TextToAddress("10.0.0.4");
// Preset into `tried`; finding it there afterwards shows that no address was tried.
const NetAddress kNone = TextToAddress("10.0.0.9");
constexpr uint16_t kPort = 21;
// The Windows Sockets numbers WSAECONNREFUSED and WSAETIMEDOUT.
constexpr uint16_t kRefused = 10061, kTimedOut = 10060;

struct InTurnCase {
  const char* name;
  std::vector<NetAddress> addresses;
  std::vector<NetAddress> attempts;  // tried, in order
  bool connected;
  uint16_t lastError;  // when none connected: the last attempt's
};

class InTurn : public ::testing::TestWithParam<InTurnCase> {};

TEST_P(InTurn, StopsAtTheFirstThatConnectsAndKeepsTheLastError) {
  const InTurnCase& tc = GetParam();
  FakeStreamNet net;
  net.Serve(kServed, kPort);
  net.Silent(kSilent, kPort);
  NetSocket sock;
  NetAddress tried = kNone;
  std::vector<NetAddress> told;
  bool connected = net.ConnectInTurn(tc.addresses, kPort, sock, tried, false,
                                     [&](const NetAddress& a) { told.push_back(a); });
  EXPECT_EQ(connected, tc.connected);
  EXPECT_EQ(told, tc.attempts);
  std::vector<std::pair<NetAddress, uint16_t>> made;
  for (const NetAddress& a : tc.attempts) made.emplace_back(a, kPort);
  // Comparing the whole list also catches an attempt made after one had connected.
  EXPECT_EQ(net.connects, made);
  EXPECT_EQ(tried, tc.attempts.empty() ? kNone : tc.attempts.back());
  if (connected) {
    EXPECT_NE(net.PeerOf(sock), nullptr);
  } else {
    EXPECT_EQ(sock.lastError, tc.lastError);
  }
}

// The two failing pairs hold the same addresses in opposite order, so keeping the first error
// instead of the last would fail both.
INSTANTIATE_TEST_SUITE_P(
    Addresses, InTurn,
    ::testing::Values(
        InTurnCase{"OneServed", {kServed}, {kServed}, true, 0},
        InTurnCase{"RefusedThenServed", {kRefusing, kServed}, {kRefusing, kServed}, true, 0},
        InTurnCase{"ServedFirstEndsTheTurn", {kServed, kRefusing}, {kServed}, true, 0},
        InTurnCase{"SilentThenServed", {kSilent, kServed}, {kSilent, kServed}, true, 0},
        InTurnCase{"RefusedThenSilent", {kRefusing, kSilent}, {kRefusing, kSilent}, false,
                   kTimedOut},
        InTurnCase{"SilentThenRefused", {kSilent, kRefusing}, {kSilent, kRefusing}, false,
                   kRefused},
        InTurnCase{"NoAddresses", {}, {}, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
