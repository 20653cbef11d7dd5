// A reply as the server's datagrams make it, read as tokens and listed as entries in the
// text view, short or long, with or without a suffix, ERROR lines whole or not. Every
// token is a short text, the reader always moves on, and every listed line is a short text.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "archie/archie_link_record.h"
#include "archie/archie_query.h"
#include "archie/archie_reply_reader.h"
#include "archie/ardp_transaction.h"
#include "archie/reply_listing.h"
#include "archie/tests/ardp_peer_fixture.h"
#include "archie/textview/tests/fake_surface.h"
#include "tests/fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  timing::FakeClock clock;
  clock.today = {in.ConsumeIntegralInRange<int>(1980, 2100), in.ConsumeIntegralInRange<int>(1, 12),
                 in.ConsumeIntegralInRange<int>(1, 31), 0};
  OutputFormat format = in.ConsumeBool() ? OutputFormat::Short : OutputFormat::Long;
  bool wholeErrors = in.ConsumeBool();
  Text suffix = in.ConsumeRandomLengthString(8);
  ArdpTransaction tx;
  tx.Init();
  // Each datagram as the receive step keeps it: in the place its header's number gives.
  std::size_t bytes = 0;
  while (in.remaining_bytes() > 0 && tx.replies.Count() < 64) {
    std::string datagram = in.ConsumeRandomLengthString(kArdpMaxDatagram);
    auto packet = std::make_unique<ArdpPacket>();
    std::copy(datagram.begin(), datagram.end(), packet->data.begin());
    packet->length = uint16_t(datagram.size());
    ArdpHeader header = ReadHeader(packet->data.data(), packet->length);
    if (header.packetSeq == 0 && header.headerLength != 0) continue;
    packet->seq = header.packetSeq;
    if (tx.replies.Insert(std::move(packet))) bytes += datagram.size();
  }

  // Tokens: each takes at least one byte, or one packet's trailing spaces.
  ListingState listing;
  RewindReply(tx.replies, listing);
  std::size_t tokens = 0;
  while (!AtReplyEnd(tx.replies)) {
    FuzzCheck(NextToken(tx.replies).size() <= kMaxTextLength);
    FuzzCheck(++tokens <= bytes + tx.replies.Count());
  }

  FakeSurface surface;
  TextViewModel view(surface, 500);
  // Each hit counted is a LINK token read. A whole ERROR line is read to its line feed,
  // not token by token (a quote in it does not open a quoted token), so there the hits are
  // bounded by the bytes: four for each LINK.
  uint32_t hits = ListReply(tx, view, suffix, format, wholeErrors);
  FuzzCheck(wholeErrors ? std::size_t(hits) * 4 <= bytes : hits <= tokens);
  for (int32_t row = 0; row < view.Count(); ++row)
    FuzzCheck(view.DisplayLine(row).size() <= kMaxTextLength);
  return 0;
}
