/*
 * Carries out the commands that build, report on and trim the index. RunIndex opens one store for
 * writing and takes each source through BeginReplace, its Add calls, then CommitReplace or
 * AbortReplace; a directory feeds Add through WalkTree, any other path through ReadListing. The
 * other commands load the SourceStats rows through OpenSources and work from that snapshot.
 * Results go to out, failures to err with exit code kExitResource.
 */
#include "wellhead/indexer.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "wellhead/civil_time.h"
#include "wellhead/index_store.h"
#include "wellhead/ls_listing.h"
#include "wellhead/tree_walk.h"

namespace {

constexpr int kExitResource = 5;
constexpr unsigned kReadBlock = 256 * 1024;
// No listing line comes near this; a longer one is skipped without being held.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

// When ok and storeFailed are both false, the source itself could not be read and error says why.
struct SourceResult {
  bool ok = false;
  bool storeFailed = false;  // the index took no more entries (IndexStore::failure says why)
  std::string error;
  uint64_t skipped = 0;
};

// Reads a listing (gzip or plain: zlib reads both) line by line into the store.
SourceResult ReadListing(const std::string& path, int64_t referenceTime, IndexStore& store) {
  SourceResult result;
  // gzopen can fail for lack of memory without setting errno, so a value left by an earlier call
  // would be reported as the reason unless it is cleared here.
  errno = 0;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) {
    result.error = path + ": cannot be read: " + (errno ? std::strerror(errno) : "out of memory");
    return result;
  }
  gzbuffer(file, kReadBlock);
  LsListingParser parser(referenceTime);
  std::string block(kReadBlock, '\0');
  std::string carry;  // the start of a line the last block cut
  bool overlong = false;  // in a line too long to be a listing's: skipped to its end
  uint64_t overlongLines = 0;
  bool stored = true;
  auto line = [&](std::string_view text) {
    // Add stands before the flag so that && cannot skip it: after one failure later entries are
    // still offered, and stored stays false to the end.
    if (auto entry = parser.ParseLine(text)) stored = store.Add(*entry) && stored;
  };
  int got;
  while ((got = gzread(file, block.data(), kReadBlock)) > 0) {
    std::string_view data(block.data(), std::size_t(got));
    std::size_t pos = 0;
    while (pos < data.size()) {
      std::size_t end = data.find('\n', pos);
      if (end == std::string_view::npos) {
        // At most 64 KiB carried plus one 256 KiB block are held before the test below drops the
        // line. While overlong is set carry stays empty, so a line spanning many blocks is counted
        // once.
        if (!overlong) carry.append(data.substr(pos));
        if (carry.size() > kMaxLineBytes) {
          carry.clear();
          overlong = true;
          ++overlongLines;
        }
        break;
      }
      if (overlong) {
        overlong = false;
      } else if (carry.empty()) {
        line(data.substr(pos, end - pos));
      } else {
        carry.append(data.substr(pos, end - pos));
        line(carry);
        carry.clear();
      }
      pos = end + 1;
    }
  }
  int code = Z_OK;
  const char* message = got < 0 ? gzerror(file, &code) : nullptr;
  if (got == 0) gzerror(file, &code);  // a gzip stream cut short ends with Z_BUF_ERROR
  gzclose(file);
  if (got < 0 || (code != Z_OK && code != Z_STREAM_END)) {
    result.error = path + ": " + (message ? message : "the compressed data is cut short");
    return result;
  }
  // Reached only once the stream has ended without an error, so the fragment at the end of a cut
  // gzip stream is never parsed as an entry.
  if (!carry.empty()) line(carry);  // the last line, without its line feed
  if (!stored) {
    result.storeFailed = true;
    return result;
  }
  result.ok = true;
  result.skipped = parser.skipped() + overlongLines;
  return result;
}

std::string TimeText(int64_t seconds) {
  CivilTime t = CivilFromSeconds(seconds);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return text;
}

// The index's sources, read from a store opened for reading or, to change it, for writing.
bool OpenSources(IndexStore& store, const std::string& database, bool writable,
                 std::vector<SourceStats>& sources, std::ostream& err) {
  std::string error;
  if (!store.Open(database, writable, error) || !store.ListSources(sources, error)) {
    err << "wellhead: " << error << std::endl;
    return false;
  }
  return true;
}

}  // namespace

// Plain ASCII ranges keep the answer independent of the locale; a byte above 127 matches none of
// them and is refused.
bool IsValidHostName(const std::string& host) {
  if (host.empty() || host.size() > 255) return false;
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

int RunIndex(const std::string& database, const std::vector<IndexSource>& sources,
             std::ostream& out, std::ostream& err) {
  IndexStore store;
  std::string error;
  if (!store.Open(database, true, error)) {
    err << "wellhead: " << error << std::endl;
    return kExitResource;
  }
  int exitCode = 0;
  for (const IndexSource& source : sources) {
    char resolved[PATH_MAX];
    struct stat st;
    // The resolved path is what the index stores as origin, so a directory reached through a
    // symlink or a relative path replaces its earlier entries. Failure here precedes BeginReplace,
    // so there is nothing to abort.
    if (!realpath(source.path.c_str(), resolved) || stat(resolved, &st) != 0) {
      err << "wellhead: " << source.path << ": cannot be read: " << std::strerror(errno)
          << "; its entries are kept" << std::endl;
      exitCode = kExitResource;
      continue;
    }
    std::string origin = resolved;
    bool tree = S_ISDIR(st.st_mode);
    // An error from BeginReplace or CommitReplace ends the run, while a source that fails in
    // between only sets the exit code and the next one proceeds. Sources committed earlier stay
    // replaced.
    if (!store.BeginReplace(source.host, tree ? SourceKind::Tree : SourceKind::Listing, origin,
                            error)) {
      err << "wellhead: " << database << ": " << error << std::endl;
      return kExitResource;
    }
    SourceResult result;
    if (tree) {
      bool stored = true;
      TreeWalkResult walk = WalkTree(origin, [&](const FileEntry& e) { stored = store.Add(e) && stored; });
      result.ok = walk.ok && stored;
      result.storeFailed = walk.ok && !stored;
      result.error = walk.error;
      result.skipped = walk.skipped;
    } else {
      // The file's modification time stands in for the moment ls ran. With a listing modified on
      // 10 March 2024, a line dated Nov 5 12:00 falls in 2023, because November 2024 would lie
      // more than a day ahead.
      result = ReadListing(origin, st.st_mtim.tv_sec, store);
    }
    if (!result.ok) {
      std::string why = result.storeFailed ? database + ": " + store.failure() : result.error;
      store.AbortReplace();
      err << "wellhead: " << why << "; the entries of " << source.host << " " << origin
          << " are kept" << std::endl;
      exitCode = kExitResource;
      continue;
    }
    if (!store.CommitReplace(result.skipped, int64_t(std::time(nullptr)), error)) {
      err << "wellhead: " << database << ": " << error << std::endl;
      return kExitResource;
    }
    out << source.host << " " << origin << ": " << store.added() << " entries, " << result.skipped
        << " skipped" << std::endl;
  }
  return exitCode;
}

int RunStats(const std::string& database, std::ostream& out, std::ostream& err) {
  IndexStore store;
  std::vector<SourceStats> sources;
  if (!OpenSources(store, database, false, sources, err)) return kExitResource;
  uint64_t entries = 0, skipped = 0;
  for (const SourceStats& s : sources) {
    const char* kind = s.kind == SourceKind::Tree ? "tree" : s.kind == SourceKind::Ftp ? "ftp" : "listing";
    out << s.host << " " << kind << " " << s.origin
        << ": " << s.entries << " entries, " << s.skipped << " skipped, indexed "
        << TimeText(s.indexedAt) << std::endl;
    entries += s.entries;
    skipped += s.skipped;
  }
  out << sources.size() << " sources, " << entries << " entries, " << skipped << " skipped"
      << std::endl;
  return 0;
}

// RunDrop compares its argument with this text, so changing the format also changes what it
// accepts. Host a with origin /srv/pub gives a:/srv/pub.
std::string SourceName(const SourceStats& source) {
  if (source.kind == SourceKind::Ftp) return source.origin;
  return source.host + ":" + source.origin;
}

int RunSites(const std::string& database, std::ostream& out, std::ostream& err) {
  IndexStore store;
  std::vector<SourceStats> sources;
  if (!OpenSources(store, database, false, sources, err)) return kExitResource;
  for (const SourceStats& s : sources) {
    out << SourceName(s) << ": " << s.entries << " entries";
    // Sources indexed before attempts were recorded show their last indexing.
    int64_t at = s.attemptedAt ? s.attemptedAt : s.indexedAt;
    // Zero marks a time that was never recorded and would otherwise print as a date in 1970.
    out << ", last " << (at ? TimeText(at) : std::string("never"));
    out << ", " << (s.result.empty() ? (s.indexedAt ? "ok" : "none") : s.result);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", double(s.durationMs) / 1000.0);
    // The duration belongs to the recorded attempt, so without one it is left out; 1530 ms prints
    // as 1.5 s.
    if (s.attemptedAt) out << ", " << seconds;
    out << std::endl;
  }
  return 0;
}

int RunDrop(const std::string& database, const std::string& source, std::ostream& out,
            std::ostream& err) {
  IndexStore store;
  std::vector<SourceStats> sources;
  if (!OpenSources(store, database, true, sources, err)) return kExitResource;
  // These point into sources, which must not change size while they are in use.
  std::vector<const SourceStats*> named, byOrigin;
  for (const SourceStats& s : sources) {
    if (SourceName(s) == source) named.push_back(&s);
    if (s.origin == source) byOrigin.push_back(&s);
  }
  // A full name wins over a bare path. If hosts a and b both have /srv/pub, that path alone is
  // refused with the hint below, while a:/srv/pub picks one.
  if (named.empty() && byOrigin.size() == 1) named = byOrigin;
  if (named.empty()) {
    err << "wellhead: " << source << ": no such source"
        << (byOrigin.size() > 1 ? " (several hosts have that path: give HOST:PATH)" : "")
        << std::endl;
    return kExitResource;
  }
  std::string error;
  if (!store.DropSource(named[0]->id, error)) {
    err << "wellhead: " << database << ": " << error << std::endl;
    return kExitResource;
  }
  out << "dropped " << SourceName(*named[0]) << ": " << named[0]->entries << " entries" << std::endl;
  return 0;
}
