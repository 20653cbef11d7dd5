// Times a whole Archie query against the scripted peer: the reply of N LINK
// entries arriving in random order, then its listing in the text view. The peer
// paces its datagrams a little, as the socket's receive buffer holds only about
// a hundred of them; a lost one costs a retransmission 10 s later.
//   archie_engine_bench [ENTRIES...]     (default 100 1000 10000)
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archie/archie_query.h"
#include "archie/reply_listing.h"
#include "archie/tests/ardp_peer_fixture.h"
#include "archie/textview/textview_model.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Measures text as a fixed-pitch font would and repaints nothing.
class BenchSurface : public TextViewSurface {
 public:
  int32_t TextWidth(std::string_view text) override { return int32_t(text.size()) * 8; }
  void Invalidate(const ViewRect&) override {}
  void InvalidateAll() override {}
  void UpdateNow() override {}
  void ScrollerChanged() override {}
  void Beep() override {}
};

void RunOne(int entries) {
  ArdpPeer peer({"--generate", std::to_string(entries), "--order", "random", "--packet-text",
                 "1400", "--burst", "8", "--gap-ms", "0.5", "--seed", "11"});
  ArdpTransaction tx;
  QueryLink query(tx, peer.Port());
  if (!peer.Started() || !query.Open()) {
    std::printf("%6d entries: the peer did not start\n", entries);
    return;
  }
  tx.Init();
  BuildArchieRequest(tx, "file", false);

  Clock::time_point start = Clock::now();
  double inReceive = 0;
  int sends = 0, reads = 0;
  while (!tx.complete && MsSince(start) < 60000) {
    Clock::time_point step = Clock::now();
    Text status = query.link.PollTransaction();
    inReceive += MsSince(step);
    if (status == "query") {
      ++sends;
    } else if (!status.empty()) {
      ++reads;
    } else {
      pollfd p{query.link.socket.handle, POLLIN, 0};
      poll(&p, 1, 5);
    }
  }
  double toComplete = MsSince(start);

  BenchSurface surface;
  TextViewModel view(surface, 1000);
  Clock::time_point listStart = Clock::now();
  ListReply(tx, view, "", OutputFormat::Long);
  double listing = MsSince(listStart);
  Clock::time_point shortStart = Clock::now();
  ListReply(tx, view, "", OutputFormat::Short);
  double shortListing = MsSince(shortStart);

  std::printf(
      "%6d entries %5zu datagrams: complete %s in %8.1f ms (request sent %d times; %7.2f ms in "
      "the poll steps), listed long in %7.2f ms, short in %7.2f ms (%.2f us per entry)\n",
      entries, tx.replies.Count(), tx.complete ? "yes" : "NO", toComplete, sends, inReceive, listing,
      shortListing, 1000.0 * listing / entries);
  tx.Done();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {100, 1000, 10000};
  for (int entries : sizes) RunOne(entries);
  return 0;
}
