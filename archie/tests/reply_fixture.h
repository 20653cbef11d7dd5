#pragma once
// Reply packet lists built in memory, for the reply reader and the record grammar.
#include <memory>
#include <string>
#include <vector>

#include "archie/ardp_transaction.h"

// Puts each text in a reply packet of its own, seq 1, 2, ..., each behind a
// 9-byte header (or none, for headerLength 0).
inline void FillReply(ArdpTransaction& tx, const std::vector<std::string>& texts,
                      uint8_t headerLength = 9) {
  tx.replies.Clear();
  uint16_t seq = 1;
  for (const std::string& text : texts) {
    auto packet = std::make_unique<ArdpPacket>();
    packet->seq = headerLength == 0 ? 0 : seq;
    ArdpHeader header;
    header.headerLength = headerLength;
    header.packetSeq = seq;
    uint16_t at = WriteHeader(header, packet->data.data());
    for (char c : text) packet->data[at++] = uint8_t(c);
    packet->length = at;
    tx.replies.Insert(std::move(packet));
    ++seq;
  }
}
