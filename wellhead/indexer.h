#pragma once
// `wellhead index` and `wellhead stats`: building the index from local trees and ls-lR
// listings, and reporting what it holds.
#include <ostream>
#include <string>
#include <vector>

struct IndexSource {
  std::string host;
  std::string path;  // a directory (a tree) or a file (an ls-lR listing, plain or gzip)
};

// A host name as replies can carry it unquoted: letters, digits, ".", "-" and "_".
bool IsValidHostName(const std::string& host);

// Indexes every source, each replacing what the index held for the same host and path in
// one transaction. A source that cannot be read leaves its old entries as they were.
// 0 when all were indexed; 5 when the index or a source could not be opened or read.
int RunIndex(const std::string& database, const std::vector<IndexSource>& sources,
             std::ostream& out, std::ostream& err);

// One line per source and a total. 0, or 5 when the index cannot be opened.
int RunStats(const std::string& database, std::ostream& out, std::ostream& err);

// The name `sites` and `drop` give a source: its address for a harvested site
// ("ftp://host/path"), "host:/path" for a local tree or listing.
struct SourceStats;
std::string SourceName(const SourceStats& source);

// One line per source: its name, entries, last attempt, how it ended and how long it took.
int RunSites(const std::string& database, std::ostream& out, std::ostream& err);

// Removes the source of that name (or of that origin, where only one source has it).
// 0; 5 when there is no such source or the index cannot be written.
int RunDrop(const std::string& database, const std::string& source, std::ostream& out,
            std::ostream& err);
