/*
 * Takes site addresses, harvests each site in turn and swaps that site's entries in the index for
 * the new ones. Entries gather in memory while the network is read, and the store's write
 * transaction begins only after the harvest has succeeded, so a slow site does not hold the
 * database lock. A failed site is recorded and the loop goes on, while a failed index write ends
 * the run.
 */
#include "wellhead/harvester.h"

#include <curl/curl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "wellhead/index_store.h"

namespace {

constexpr int kExitSiteFailed = 3;
constexpr int kExitResource = 5;
constexpr int64_t kProgressIntervalMs = 250;

// Monotonic, so setting the system clock during a run cannot distort durations or the redraw
// interval.
int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The line that overwrites itself on a terminal: entries, directories, rate.
class ProgressLine {
 public:
  ProgressLine(const std::string& origin, int64_t started)
      : origin_(origin), started_(started), shown_(isatty(STDERR_FILENO) == 1) {}
  ~ProgressLine() {
    if (drawn_) std::fputs("\r\033[K", stderr);
  }

  void Update(const HarvestProgress& p) {
    if (!shown_) return;
    int64_t now = NowMs();
    // The first update is drawn at once; later ones are dropped until 250 ms have passed since the
    // last drawn one.
    if (drawn_ && now - last_ < kProgressIntervalMs) return;
    last_ = now;
    drawn_ = true;
    // At least 1 ms, so an update within the first millisecond does not divide by zero. 5000
    // entries after 2000 ms show as 2500 entries/s.
    double seconds = double(std::max<int64_t>(1, now - started_)) / 1000.0;
    std::fprintf(stderr, "\r\033[K%s: %llu entries, %llu directories, %.0f entries/s",
                 origin_.c_str(), static_cast<unsigned long long>(p.entries),
                 static_cast<unsigned long long>(p.directories), double(p.entries) / seconds);
    std::fflush(stderr);
  }

 private:
  std::string origin_;
  int64_t started_;
  bool shown_;
  bool drawn_ = false;
  int64_t last_ = 0;
};

std::string Seconds(int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", double(ms) / 1000.0);
  return text;
}

}  // namespace

bool ReadSitesFile(const std::string& path, std::vector<std::string>& sites, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string::npos) continue;
    std::size_t end = line.find_last_not_of(" \t\r");
    sites.push_back(line.substr(begin, end - begin + 1));
  }
  return true;
}

int RunHarvest(const std::string& database, const std::vector<SiteUrl>& sites,
               const HarvestLimits& limits, std::ostream& out, std::ostream& err) {
  IndexStore store;
  std::string error;
  if (!store.Open(database, true, error)) {
    err << "wellhead: " << error << std::endl;
    return kExitResource;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int exitCode = 0;
  for (const SiteUrl& site : sites) {
    std::string origin = SiteOrigin(site);
    int64_t started = NowMs();
    HarvestedEntries entries;
    HarvestOutcome outcome;
    {
      // This scope ends before anything is reported, so the destructor has erased the progress
      // line by then.
      ProgressLine progress(origin, started);
      outcome = HarvestSite(site, limits, entries,
                            [&](const HarvestProgress& p) { progress.Update(p); });
    }
    int64_t duration = NowMs() - started;
    int64_t at = int64_t(::time(nullptr));
    if (!outcome.ok) {
      // Kept apart from `error`, whose text would otherwise turn up in a later site's message.
      std::string ignored;
      store.RecordAttempt(site.host, SourceKind::Ftp, origin, at, "failed: " + outcome.error,
                          duration, ignored);
      err << "wellhead: " << origin << ": " << outcome.error << "; its entries are kept"
          << std::endl;
      exitCode = kExitSiteFailed;
      continue;
    }
    bool stored = store.BeginReplace(site.host, SourceKind::Ftp, origin, error);
    if (stored) {
      // Add stands first in the expression, so it is called for each entry, yet a single refusal
      // keeps `stored` false to the end.
      entries.ForEach([&](const FileEntry& e) { stored = store.Add(e) && stored; });
      stored = stored ? store.CommitReplace(outcome.skipped, at, error) : (store.AbortReplace(), false);
    }
    std::string result = outcome.cut.empty() ? "ok" : "stopped at " + outcome.cut;
    // Runs after the commit and outside its transaction: if only this fails, the new entries stay.
    if (!stored || !store.RecordAttempt(site.host, SourceKind::Ftp, origin, at, result, duration,
                                        error)) {
      err << "wellhead: " << database << ": " << (error.empty() ? "an entry was refused" : error)
          << std::endl;
      curl_global_cleanup();
      // Replaces an earlier 3 and leaves the remaining sites unread; sites already committed keep
      // their new entries.
      return kExitResource;
    }
    out << origin << ": " << entries.size() << " entries, " << outcome.directories
        << " directories, " << outcome.skipped << " skipped, by " << HarvestMethodText(outcome.method);
    if (!outcome.listing.empty()) out << " " << outcome.listing;
    out << ", in " << Seconds(duration);
    if (!outcome.cut.empty()) out << ", " << result;
    out << std::endl;
  }
  curl_global_cleanup();
  return exitCode;
}
