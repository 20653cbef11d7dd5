/*
 * Gives a test its own fresh directory for an index file, fills that file through an IndexStore
 * one source at a time, and removes both when the TempIndex goes out of scope.
 */
#pragma once
// A temporary index file for the store and name index tests.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "wellhead/index_store.h"

struct TestEntry {
  std::string directory, name;
  int64_t size = 0;
  uint32_t mode = S_IFREG | 0644;
  int64_t modified = 0;
};

class TempIndex {
 public:
  TempIndex() {
    char pattern[] = "/tmp/wellhead-test-XXXXXX";
    dir_ = mkdtemp(pattern);
    path = dir_ + "/index.db";
  }
  ~TempIndex() {
    unlink(path.c_str());
    // Removes a journal left beside the database, because rmdir takes away nothing but an empty
    // directory.
    unlink((path + "-journal").c_str());
    rmdir(dir_.c_str());
  }
  // Replaces one source with these entries.
  bool Put(IndexStore& store, const std::string& host, const std::string& origin,
           const std::vector<TestEntry>& entries) {
    std::string error;
    if (!store.BeginReplace(host, SourceKind::Listing, origin, error)) return false;
    for (const TestEntry& e : entries) {
      if (!store.Add(FileEntry{e.directory, e.name, e.size, e.mode, e.modified})) return false;
    }
    return store.CommitReplace(0, 1, error);
  }
  std::string path;

 private:
  std::string dir_;
};
