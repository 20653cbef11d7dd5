#pragma once
// ARDP datagrams and the sequence-ordered lists that own them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archie/ardp_header.h"

// The largest datagram read; a longer one counts as no datagram.
constexpr uint16_t kArdpMaxDatagram = 1472;

struct ArdpPacket {
  uint16_t seq = 0;     // replies: the decoded packetSeq; requests: position from 1
  uint16_t length = 0;  // bytes of data in use
  std::array<uint8_t, kArdpMaxDatagram> data{};  // header bytes, then text
};

// Packets kept sorted by seq (ascending), owned by the list, plus the list's
// header and the read cursor of the reply reader.
class PacketList {
 public:
  // Room for `initialRoom` packets at first, growing by `growBy` when full.
  PacketList(std::size_t initialRoom, std::size_t growBy);

  // Requests: the template of outgoing headers. Replies: the header read last.
  ArdpHeader header;
  // Read cursor: position of the packet being read, byte offset in its data.
  uint16_t readIndex = 0;
  uint16_t readPos = 0;
  const ArdpPacket* currentPacket = nullptr;

  std::size_t Count() const { return packets_.size(); }
  bool Empty() const { return packets_.empty(); }
  ArdpPacket& At(std::size_t index) { return *packets_[index]; }
  const ArdpPacket& At(std::size_t index) const { return *packets_[index]; }
  ArdpPacket& Last() { return *packets_.back(); }

  // Puts the packet at its place in seq order. A packet whose seq is already
  // held is freed instead; the result says whether it was kept.
  bool Insert(std::unique_ptr<ArdpPacket> packet);

  // Frees every packet and resets header and cursor; room back to the first size.
  void Clear();

 private:
  std::size_t initialRoom_;
  std::size_t growBy_;
  std::vector<std::unique_ptr<ArdpPacket>> packets_;
};
