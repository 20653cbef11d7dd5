#include "archie/ardp_packet_list.h"

#include <algorithm>

PacketList::PacketList(std::size_t initialRoom, std::size_t growBy)
    : initialRoom_(initialRoom), growBy_(growBy) {
  packets_.reserve(initialRoom_);
}

bool PacketList::Insert(std::unique_ptr<ArdpPacket> packet) {
  auto place = std::lower_bound(
      packets_.begin(), packets_.end(), packet->seq,
      [](const std::unique_ptr<ArdpPacket>& held, uint16_t seq) { return held->seq < seq; });
  if (place != packets_.end() && (*place)->seq == packet->seq) return false;
  if (packets_.size() == packets_.capacity()) {
    auto offset = place - packets_.begin();
    packets_.reserve(packets_.capacity() + growBy_);
    place = packets_.begin() + offset;
  }
  packets_.insert(place, std::move(packet));
  return true;
}

void PacketList::Clear() {
  packets_.clear();
  packets_.shrink_to_fit();
  packets_.reserve(initialRoom_);
  header = ArdpHeader{};
  readIndex = 0;
  readPos = 0;
  currentPacket = nullptr;
}
