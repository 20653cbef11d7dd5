/*
 * Keeps packets in a map by seq and serves access by position from a vector of plain pointers.
 * Insert marks that vector stale, and the next At rebuilds it.
 */
#include "archie/ardp_packet_list.h"

#include <utility>

ArdpPacket& PacketList::At(std::size_t index) {
  return const_cast<ArdpPacket&>(std::as_const(*this).At(index));
}

const ArdpPacket& PacketList::At(std::size_t index) const {
  if (orderStale_) {
    order_.clear();
    order_.reserve(packets_.size());
    for (const auto& [seq, packet] : packets_) order_.push_back(packet.get());
    orderStale_ = false;
  }
  return *order_[index];
}

bool PacketList::Insert(std::unique_ptr<ArdpPacket> packet) {
  uint16_t seq = packet->seq;
  // For a seq already held, try_emplace leaves the argument unmoved, and the duplicate is freed on
  // return.
  if (!packets_.try_emplace(seq, std::move(packet)).second) return false;
  orderStale_ = true;
  return true;
}

void PacketList::Clear() {
  packets_.clear();
  order_.clear();
  orderStale_ = false;
  header = ArdpHeader{};
  readIndex = 0;
  readPos = 0;
  currentPacket = nullptr;
}
