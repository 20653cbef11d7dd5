/*
 * Packs entries into a byte string and reads them back in the same field order, which the writer
 * and the reader must keep in step, as the block holds no field tags. The reader moves one
 * position forward through the block, and its first bad field sets a flag that ends all later
 * reads.
 */
#include "wellhead/entry_block.h"

namespace {

// Seven bits a byte, lowest first, the high bit meaning more follow: 300 becomes 0xAC 0x02. 64
// bits need at most ten bytes.
void PutVarint(std::string& out, uint64_t v) {
  char bytes[10];
  int n = 0;
  while (v >= 0x80) {
    bytes[n++] = char(v | 0x80);
    v >>= 7;
  }
  bytes[n++] = char(v);
  out.append(bytes, std::size_t(n));
}

// Keeps small negatives short: 0, -1, 1, -2 become 0, 1, 2, 3.
uint64_t Zigzag(int64_t v) { return (uint64_t(v) << 1) ^ uint64_t(v >> 63); }
int64_t Unzigzag(uint64_t v) { return int64_t(v >> 1) ^ -int64_t(v & 1); }

}  // namespace

void AppendPackedEntry(std::string& block, int64_t directory, std::string_view name,
                       int64_t size, uint32_t mode, int64_t modified) {
  PutVarint(block, uint64_t(directory));
  PutVarint(block, name.size());
  block.append(name);
  PutVarint(block, Zigzag(size));
  PutVarint(block, mode);
  PutVarint(block, Zigzag(modified));
}

bool PackedEntryReader::Varint(uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (pos_ >= block_.size()) return false;
    uint8_t b = uint8_t(block_[pos_++]);
    value |= uint64_t(b & 0x7f) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;  // more than ten bytes: no varint of ours
}

bool PackedEntryReader::Next(PackedEntry& entry) {
  if (damaged_ || pos_ == block_.size()) return false;
  uint64_t directory, length, size, mode, modified;
  // Compared with the bytes left, as pos_ + length could wrap around for a huge length.
  if (!Varint(directory) || !Varint(length) || length > block_.size() - pos_) {
    damaged_ = true;
    return false;
  }
  entry.name = block_.substr(pos_, length);
  pos_ += length;
  // The name is already stored in entry by now, so a caller must not use entry after false.
  if (!Varint(size) || !Varint(mode) || !Varint(modified) || mode > UINT32_MAX) {
    damaged_ = true;
    return false;
  }
  entry.directory = int64_t(directory);
  entry.size = Unzigzag(size);
  entry.mode = uint32_t(mode);
  entry.modified = Unzigzag(modified);
  return true;
}
