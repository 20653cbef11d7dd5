#pragma once
// Runs tests/harness/ardp_peer.py as a child process and reads what it reports,
// and a query link to it; tests run on timing::FakeClock.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archie/ardp_link.h"
#include "archie/ardp_transaction.h"
#include "netlib/datagram_net.h"
#include "platform/clock/testing/fake_clock.h"

class ArdpPeer {
 public:
  explicit ArdpPeer(const std::vector<std::string>& options);
  ~ArdpPeer();
  ArdpPeer(const ArdpPeer&) = delete;
  ArdpPeer& operator=(const ArdpPeer&) = delete;

  bool Started() const { return port_ != 0; }
  uint16_t Port() const { return port_; }

  // The next request datagram the peer received, waiting up to timeoutMs.
  std::optional<std::vector<uint8_t>> NextRequest(int timeoutMs = 5000);
  // Waits until the peer has sent its next answer; the number of datagrams in it.
  std::optional<int> NextAnswer(int timeoutMs = 5000);

 private:
  std::optional<std::string> NextLine(const std::string& kind, int timeoutMs);

  pid_t pid_ = -1;
  int out_ = -1;
  uint16_t port_ = 0;
  std::string buffer_;
  std::vector<std::string> requests_, answers_;
};

// A transaction's link over a datagram socket of the library's own network, connected to the
// peer on 127.0.0.1, closed at the end.
class QueryLink {
 public:
  QueryLink(ArdpTransaction& transaction, uint16_t port);
  bool Open() const { return open_; }
  LiveDatagramNet net{NetOptions{}};
  ArdpLink link;

 private:
  bool open_ = false;
};

// Sends the request (the first poll) and reads every reply datagram of the
// peer's answer; the status texts of the datagrams read.
std::vector<Text> ExchangeOnce(ArdpLink& link, ArdpPeer& peer);
// Reads the datagrams waiting on the socket, without retransmitting.
std::vector<Text> ReadWaiting(ArdpLink& link);
// Sends the request and reads datagrams as they come until the reply is
// complete (true) or timeoutMs have passed; never retransmits on a fake clock.
bool RunQuery(ArdpLink& link, const ArdpTransaction& transaction, int timeoutMs = 10000);
