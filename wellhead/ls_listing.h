#pragma once
// Reading `ls -lR` listings, the files FTP mirrors publish: directory headers, `total` lines
// and `ls -l` entry lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "wellhead/file_entry.h"

class LsListingParser {
 public:
  // `referenceTime` (seconds since 1970) places the dates that show a time of day instead of
  // a year: ls writes those for the last six months before it ran, so each gets the year
  // that puts it at most a day after this time.
  explicit LsListingParser(int64_t referenceTime);

  // Reads one line (its line end removed or not). An entry line gives its entry, whose views
  // stay valid until the next call; directory headers, `total` lines, blank lines, "." and
  // ".." give nothing; any other line gives nothing and counts as skipped.
  std::optional<FileEntry> ParseLine(std::string_view line);

  uint64_t skipped() const { return skipped_; }

 private:
  bool ReadHeader(std::string_view line);

  int64_t referenceTime_;
  int referenceYear_;
  std::string directory_;
  bool directoryUsable_ = true;
  uint64_t skipped_ = 0;
};
