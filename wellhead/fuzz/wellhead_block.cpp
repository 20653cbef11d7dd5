// Blocks of packed entries as an index file holds them (a damaged or forged file gives any
// bytes): each entry read lies within the block, and packing what was read and reading it
// again gives the same entries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/check.h"
#include "wellhead/entry_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  PackedEntryReader reader(input);
  std::vector<PackedEntry> read;
  std::string again;
  for (PackedEntry e; reader.Next(e);) {
    FuzzCheck(e.name.data() >= input.data() && e.name.data() + e.name.size() <= input.data() + input.size());
    read.push_back(e);
    AppendPackedEntry(again, e.directory, e.name, e.size, e.mode, e.modified);
  }
  FuzzCheck(reader.damaged() || again.size() <= input.size());
  PackedEntryReader second(again);
  std::size_t k = 0;
  for (PackedEntry e; second.Next(e); ++k) {
    FuzzCheck(k < read.size());
    FuzzCheck(e.directory == read[k].directory && e.name == read[k].name && e.size == read[k].size &&
              e.mode == read[k].mode && e.modified == read[k].modified);
  }
  FuzzCheck(!second.damaged() && k == read.size());
  return 0;
}
