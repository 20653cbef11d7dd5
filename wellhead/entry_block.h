#pragma once
// Entries as the index file stores them: many to a row, packed one after another, so that a
// source of millions of entries costs a few thousand inserts rather than one each.
#include <cstdint>
#include <string>
#include <string_view>

// Appends one entry: its directory's id, its name, size, mode and time (varints; size and
// time zigzag-coded, as either may be negative).
void AppendPackedEntry(std::string& block, int64_t directory, std::string_view name,
                       int64_t size, uint32_t mode, int64_t modified);

struct PackedEntry {
  int64_t directory = 0;
  std::string_view name;  // into the block
  int64_t size = 0;
  uint32_t mode = 0;
  int64_t modified = 0;
};

// Reads a block entry by entry. A block is read from a file and may be damaged: Next says
// false at its end and on bytes that are not a whole entry (then damaged() is true).
class PackedEntryReader {
 public:
  explicit PackedEntryReader(std::string_view block) : block_(block) {}
  bool Next(PackedEntry& entry);
  bool damaged() const { return damaged_; }

 private:
  bool Varint(uint64_t& value);
  std::string_view block_;
  std::size_t pos_ = 0;
  bool damaged_ = false;
};
