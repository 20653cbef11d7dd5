#pragma once
// One file or directory of an indexed source, as the indexers hand it to the store.
#include <cstdint>
#include <string_view>

struct FileEntry {
  std::string_view directory;  // "" for the top of the host, else "/pub/gnu" (no trailing "/")
  std::string_view name;       // one path component
  int64_t size = 0;
  uint32_t mode = 0;      // st_mode: type and permission bits
  int64_t modified = 0;   // seconds since 1970, UTC
};

// A name the index can carry and a reply can quote: not empty, not "." or "..", no "/" and no
// control characters (a line feed would end the reply line).
bool IsIndexableName(std::string_view name);
