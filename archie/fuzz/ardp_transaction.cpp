// The ARDP transaction fed datagrams from the network between its retransmission checks
// while its clock runs; then the reply, complete or not, is listed. The acknowledgement is always the unbroken run of reply packets from 1, the
// reply complete exactly when that run reaches the announced total.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archie/archie_query.h"
#include "archie/ardp_transaction.h"
#include "archie/reply_listing.h"
#include "archie/textview/tests/fake_surface.h"
#include "platform/clock/testing/fake_clock.h"
#include "tests/fuzz/check.h"

namespace {

void CheckBookkeeping(const ArdpTransaction& tx) {
  // A reply past what one may hold ends the query and frees what it held.
  if (tx.failed) {
    FuzzCheck(tx.replies.Empty() && !tx.complete);
    return;
  }
  uint16_t through = tx.request.header.receivedThrough;
  for (uint16_t seq = 1; seq <= through && seq != 0; ++seq) FuzzCheck(tx.replies.Holds(seq));
  FuzzCheck(through == UINT16_MAX || !tx.replies.Holds(uint16_t(through + 1)));
  FuzzCheck(tx.complete == (!tx.replies.Empty() && through == tx.expectedTotal));
  for (std::size_t i = 1; i < tx.replies.Count(); ++i)
    FuzzCheck(tx.replies.At(i - 1).seq < tx.replies.At(i).seq);
  FuzzCheck(tx.timeoutSeconds > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  timing::FakeClock clock;
  clock.SetMs(in.ConsumeIntegral<uint32_t>());  // any connection id, 0 included
  ArdpTransaction tx;
  tx.Init();
  BuildArchieRequest(tx, in.ConsumeRandomLengthString(300), in.ConsumeBool());
  OutgoingDatagrams out;
  FuzzCheck(tx.CheckRetransmit(out) && out.size() == tx.request.Count());
  while (in.remaining_bytes() > 0) {
    if (in.ConsumeBool()) clock.AdvanceMs(in.ConsumeIntegralInRange<int32_t>(0, 60000));
    out.clear();
    if (tx.CheckRetransmit(out)) FuzzCheck(out.size() == tx.request.Count());
    std::string datagram = in.ConsumeRandomLengthString(kArdpMaxDatagram + 8);
    Text status = tx.ReceiveStep(reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size());
    FuzzCheck(status.empty() == (datagram.size() > kArdpMaxDatagram));
    if (!status.empty()) FuzzCheck(status.find(" timeout ") != Text::npos);
    CheckBookkeeping(tx);
  }
  FakeSurface surface;
  TextViewModel view(surface, 200);
  ListReply(tx, view, in.ConsumeRandomLengthString(8), OutputFormat::Long);
  tx.Done();
  return 0;
}
