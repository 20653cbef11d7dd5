#pragma once
// Reading a local directory tree: every file, directory and symbolic link under the root,
// with its lstat size, mode and modification time. Links are recorded, not followed.
#include <cstdint>
#include <functional>
#include <string>

#include "wellhead/file_entry.h"

struct TreeWalkResult {
  bool ok = false;        // the root could be read
  std::string error;      // why not
  uint64_t skipped = 0;   // entries that could not be read or named, directories not opened
};

TreeWalkResult WalkTree(const std::string& root, const std::function<void(const FileEntry&)>& sink);
