#pragma once
// Harvesting one FTP site over one control connection (libcurl, passive mode): the site's
// own ls-lR listing where it publishes one, else a walk of its tree with MLSD where the
// server offers it and LIST otherwise. Links are recorded, never followed. What it finds is
// held in memory, so a site that fails half-way touches nothing in the index.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wellhead/file_entry.h"
#include "wellhead/site_url.h"

struct HarvestLimits {
  int maxDepth = 32;               // directory levels below the start that are walked
  uint64_t maxEntries = 5000000;   // entries kept, at most
  int64_t maxTimeMs = 7200 * 1000; // the whole site
  int64_t stepTimeoutMs = 60000;   // connecting, each reply, and each silence in a transfer
  int64_t delayMs = 100;           // pause between one command's transfer and the next
  std::string caFile;              // certificates for ftps:// ("": the system's)
};

// The entries of one site, in the order found.
class HarvestedEntries {
 public:
  void Add(const FileEntry& entry);
  void Clear();
  std::size_t size() const { return items_.size(); }
  // Calls `sink` with each entry; the views stay valid during the call.
  void ForEach(const std::function<void(const FileEntry&)>& sink) const;

 private:
  struct Item {
    uint32_t directory;
    std::string name;
    int64_t size;
    uint32_t mode;
    int64_t modified;
  };
  std::vector<std::string> directories_;
  std::vector<Item> items_;
};

enum class HarvestMethod { None, PublishedListing, Mlsd, List };

struct HarvestOutcome {
  bool ok = false;          // false: the site failed and nothing of it may be stored
  std::string error;        // why
  std::string cut;          // which limit ended the harvest early ("" when none did)
  HarvestMethod method = HarvestMethod::None;
  std::string listing;      // the path of the published listing read
  uint64_t directories = 0; // directories listed
  uint64_t skipped = 0;     // lines not read, names the index cannot carry, directories refused
};

struct HarvestProgress {
  uint64_t entries = 0;
  uint64_t directories = 0;
};

// Reads the site into `entries`. `progress` is called now and then while it runs.
HarvestOutcome HarvestSite(const SiteUrl& site, const HarvestLimits& limits,
                           HarvestedEntries& entries,
                           const std::function<void(const HarvestProgress&)>& progress);

const char* HarvestMethodText(HarvestMethod method);
