#pragma once
// ARDP datagrams and the sequence-ordered lists that own them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "protocol/ardp_header.h"

struct ArdpPacket {
  uint16_t seq = 0;     // replies: the decoded packetSeq; requests: position from 1
  uint16_t length = 0;  // bytes of data in use
  std::array<uint8_t, kArdpMaxDatagram> data{};  // header bytes, then text
};

// Packets kept sorted by seq (ascending), owned by the list, plus the list's
// header and the read cursor of the reply reader.
//
// A server may send up to 65535 reply datagrams in any order, so a packet goes into
// its place by its seq in logarithmic time; reading by position is for the reader,
// which walks the list once the reply is complete.
class PacketList {
 public:
  // Requests: the template of outgoing headers. Replies: the header read last.
  ArdpHeader header;
  // Read cursor: position of the packet being read, byte offset in its data.
  uint16_t readIndex = 0;
  uint16_t readPos = 0;
  const ArdpPacket* currentPacket = nullptr;

  std::size_t Count() const { return packets_.size(); }
  bool Empty() const { return packets_.empty(); }
  bool Holds(uint16_t seq) const { return packets_.contains(seq); }
  // The packet at a position in seq order.
  ArdpPacket& At(std::size_t index);
  const ArdpPacket& At(std::size_t index) const;
  ArdpPacket& Last() { return *packets_.rbegin()->second; }

  // Puts the packet at its place in seq order. A packet whose seq is already
  // held is freed instead; the result says whether it was kept.
  bool Insert(std::unique_ptr<ArdpPacket> packet);

  // Frees every packet and resets header and cursor.
  void Clear();

 private:
  std::map<uint16_t, std::unique_ptr<ArdpPacket>> packets_;
  // The packets by position, made again on the first read by position after an insert.
  mutable std::vector<ArdpPacket*> order_;
  mutable bool orderStale_ = false;
};
