#pragma once
// Directory search by DOS pattern and attribute.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

constexpr uint8_t kReadOnly = 0x01, kHidden = 0x02, kSysFile = 0x04, kVolumeId = 0x08,
                  kDirectory = 0x10, kArchive = 0x20, kAnyFile = 0x3F;

struct SearchRec {
  std::string name;  // as the directory holds it (longer than 8.3 names whole)
  uint8_t attr = 0;
  int64_t size = 0;
};

// DOS wildcards: "*" any run, "?" one character, letters without regard to
// case; a pattern ending in ".*" also matches names without a dot, so "*.*"
// matches every name.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// The attribute byte DOS would give the entry at hostPath (named name).
uint8_t AttributesOf(const std::string& hostPath, std::string_view name);

// Entries of the pattern's directory that match its last component, sorted by
// name. Ordinary files always qualify; hidden, system and directory entries
// only when their bits are in attrMask (DOS FindFirst rules).
std::vector<SearchRec> FindFiles(std::string_view dosPattern, uint8_t attrMask);

// Whether anything (file, directory, any attribute) has this name, without regard to case.
bool Exists(std::string_view dosPath);

}  // namespace dos
