#include "wellhead/site_harvest.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "wellhead/ls_listing.h"
#include "wellhead/mlsd_facts.h"

namespace {

// No listing line comes near this; a longer one is skipped without being held.
constexpr std::size_t kMaxLineBytes = 64 * 1024;
constexpr uint64_t kProgressEvery = 4096;

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(int64_t ms) {
  if (ms <= 0) return;
  timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// Cuts a byte stream into lines (without their line feed).
class LineSplitter {
 public:
  explicit LineSplitter(std::function<bool(std::string_view)> line) : line_(std::move(line)) {}

  // False once the line handler asked to stop.
  bool Feed(std::string_view data) {
    std::size_t pos = 0;
    while (pos < data.size()) {
      std::size_t end = data.find('\n', pos);
      if (end == std::string_view::npos) {
        if (!overlong_) carry_.append(data.substr(pos));
        if (carry_.size() > kMaxLineBytes) {
          carry_.clear();
          overlong_ = true;
          ++overlongLines_;
        }
        return true;
      }
      bool go = true;
      if (overlong_) {
        overlong_ = false;
      } else if (carry_.empty()) {
        go = line_(data.substr(pos, end - pos));
      } else {
        carry_.append(data.substr(pos, end - pos));
        go = line_(carry_);
        carry_.clear();
      }
      if (!go) return false;
      pos = end + 1;
    }
    return true;
  }

  // The last line, when it had no line feed.
  bool Finish() {
    bool go = true;
    if (!carry_.empty() && !overlong_) go = line_(carry_);
    carry_.clear();
    return go;
  }

  uint64_t overlongLines() const { return overlongLines_; }

 private:
  std::function<bool(std::string_view)> line_;
  std::string carry_;
  bool overlong_ = false;
  uint64_t overlongLines_ = 0;
};

// gzip (or zlib) data, member after member, inflated into a sink.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit2(&z_, 15 + 32) == Z_OK; }
  ~Inflater() { inflateEnd(&z_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // False on data that is not gzip, or once the sink asked to stop.
  bool Feed(std::string_view data, const std::function<bool(std::string_view)>& sink) {
    if (!ok_) return false;
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z_.avail_in = uInt(data.size());
    while (z_.avail_in > 0) {
      if (ended_) {
        // Another member follows (a concatenated gzip file).
        if (inflateReset(&z_) != Z_OK) return ok_ = false;
        ended_ = false;
      }
      z_.next_out = out_;
      z_.avail_out = sizeof out_;
      int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return ok_ = false;
      std::size_t got = sizeof out_ - z_.avail_out;
      if (got > 0 && !sink(std::string_view(reinterpret_cast<char*>(out_), got))) return false;
      if (rc == Z_STREAM_END) ended_ = true;
      if (rc == Z_BUF_ERROR && got == 0) break;
    }
    return true;
  }

  bool ok() const { return ok_; }
  // Whether the data so far ends where a member ends (not cut short).
  bool complete() const { return ok_ && ended_; }

 private:
  z_stream z_{};
  unsigned char out_[64 * 1024];
  bool ok_ = false;
  bool ended_ = false;
};

// Names the server sent, as an error line may show them.
std::string Printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text.substr(0, 200)) out += (c < 32 || c > 126) ? '?' : char(c);
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  }
  return true;
}

// A directory or file the server says is not there or not for us: the walk goes on.
bool IsRefusal(CURLcode rc) {
  return rc == CURLE_REMOTE_FILE_NOT_FOUND || rc == CURLE_FTP_COULDNT_RETR_FILE ||
         rc == CURLE_REMOTE_ACCESS_DENIED;
}

// One site's control connection: every transfer goes through the one curl handle, which
// keeps the connection between them.
class Session {
 public:
  Session(const SiteUrl& site, const HarvestLimits& limits, int64_t deadline)
      : limits_(limits), deadline_(deadline) {
    base_ = "ftp://" + site.host + ":" + std::to_string(site.port) + "/";
    // Relative to the login directory, as the URL's path is.
    startPath_ = site.path.empty() ? "." : site.path.substr(1);
    curl_ = curl_easy_init();
    if (!curl_) return;
    long step = long(std::max<int64_t>(1, limits.stepTimeoutMs));
    long stepSeconds = std::max(1L, (step + 999) / 1000);
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, step);
    curl_easy_setopt(curl_, CURLOPT_SERVER_RESPONSE_TIMEOUT, stepSeconds);
    // A transfer that brings nothing for a step's time has stalled.
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, stepSeconds);
    // Passive mode; the data connection goes to the address the control connection
    // reached, whatever the PASV reply names.
    curl_easy_setopt(curl_, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(curl_, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    curl_easy_setopt(curl_, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(curl_, CURLOPT_MAXCONNECTS, 1L);
    curl_easy_setopt(curl_, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Session::Write);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &Session::Header);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
    if (!site.user.empty()) {
      curl_easy_setopt(curl_, CURLOPT_USERNAME, site.user.c_str());
      if (site.hasPassword) {
        curl_easy_setopt(curl_, CURLOPT_PASSWORD, site.password.c_str());
      } else {
        curl_easy_setopt(curl_, CURLOPT_NETRC, long(CURL_NETRC_OPTIONAL));
      }
    }
    if (site.tls) {
      curl_easy_setopt(curl_, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
      if (!limits.caFile.empty()) curl_easy_setopt(curl_, CURLOPT_CAINFO, limits.caFile.c_str());
    }
  }
  ~Session() {
    if (curl_) curl_easy_cleanup(curl_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool ready() const { return curl_ != nullptr; }

  // One transfer of `path` (relative to the login directory, escaped; a directory ends in
  // "/"). `command` replaces LIST for a directory. `features` asks for FEAT first.
  CURLcode Run(const std::string& path, const char* command, bool features,
               const std::function<bool(std::string_view)>& body) {
    if (transfers_++ > 0) SleepMs(std::min(limits_.delayMs, deadline_ - NowMs()));
    int64_t left = deadline_ - NowMs();
    if (left <= 0) return CURLE_OPERATION_TIMEDOUT;
    std::string url = base_ + path;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, command);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, long(left));
    // The file's date places a listing's times of day in their year.
    curl_easy_setopt(curl_, CURLOPT_FILETIME, long(path.empty() || path.back() != '/'));
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> quote(nullptr, curl_slist_free_all);
    if (features) {
      // "*": a server without these is no failure. OPTS MLST asks for the facts the index
      // keeps (RFC 3659, 7.9); MLST of the start gives its unique fact.
      curl_slist* list = curl_slist_append(nullptr, "*FEAT");
      list = curl_slist_append(list, "*OPTS MLST type;size;modify;UNIX.mode;unique;");
      list = curl_slist_append(list, ("*MLST " + startPath_).c_str());
      quote.reset(list);
    }
    curl_easy_setopt(curl_, CURLOPT_QUOTE, quote.get());
    readingFeatures_ = features;
    body_ = &body;
    stopped_ = false;
    errorBuffer_[0] = '\0';
    CURLcode rc = curl_easy_perform(curl_);
    curl_easy_setopt(curl_, CURLOPT_QUOTE, nullptr);
    readingFeatures_ = false;
    body_ = nullptr;
    return rc;
  }

  // Whether the body handler stopped the last transfer.
  bool stopped() const { return stopped_; }
  bool offersMlsd() const { return mlsd_; }
  const std::string& startUnique() const { return startUnique_; }
  bool pastDeadline() const { return NowMs() >= deadline_; }

  // The modification time of the file the last transfer fetched, or -1.
  int64_t FileTime() {
    curl_off_t t = -1;
    if (curl_easy_getinfo(curl_, CURLINFO_FILETIME_T, &t) != CURLE_OK) return -1;
    return int64_t(t);
  }

  std::string ErrorText(CURLcode rc) const {
    std::string text = errorBuffer_[0] ? Printable(errorBuffer_) : curl_easy_strerror(rc);
    if (!lastReply_.empty() && text.find(lastReply_) == std::string::npos)
      text += " (the server's last reply: " + lastReply_ + ")";
    return text;
  }

  static std::string Escape(std::string_view text) {
    char* escaped = curl_easy_escape(nullptr, text.data(), int(text.size()));
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
  }

 private:
  static size_t Write(char* data, size_t size, size_t count, void* self) {
    auto* s = static_cast<Session*>(self);
    std::size_t n = size * count;
    if (s->body_ && !(*s->body_)(std::string_view(data, n))) {
      s->stopped_ = true;
      return 0;
    }
    return n;
  }

  static size_t Header(char* data, size_t size, size_t count, void* self) {
    auto* s = static_cast<Session*>(self);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // FEAT lists one feature a line, each after a space (RFC 2389); MLST brings MLSD.
    if (s->readingFeatures_ && line.size() >= 5 && line[0] == ' ') {
      std::string_view feature = line.substr(1, 4);
      if (EqualNoCase(feature, "MLST") || EqualNoCase(feature, "MLSD")) s->mlsd_ = true;
      // The MLST reply's fact line.
      if (auto m = ParseMlsdLine(line.substr(1)); m && !m->unique.empty())
        s->startUnique_ = std::string(m->unique);
    }
    if (!line.empty()) s->lastReply_ = Printable(line);
    return size * count;
  }

  const HarvestLimits& limits_;
  int64_t deadline_;
  std::string base_;
  CURL* curl_ = nullptr;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  std::string lastReply_;
  const std::function<bool(std::string_view)>* body_ = nullptr;
  bool stopped_ = false;
  bool readingFeatures_ = false;
  bool mlsd_ = false;
  std::string startPath_;
  std::string startUnique_;
  int transfers_ = 0;
};

// The escaped URL path of a directory ("" or "/pub/x"), ending in "/" unless it is the top.
std::string DirectoryUrl(const std::string& directory) {
  std::string url;
  std::size_t start = 1;
  while (start <= directory.size()) {
    std::size_t end = directory.find('/', start);
    if (end == std::string::npos) end = directory.size();
    url += Session::Escape(std::string_view(directory).substr(start, end - start)) + "/";
    start = end + 1;
  }
  return url;
}

// Levels below `top` of `directory`, or -1 when it is not under it.
int DepthBelow(std::string_view directory, std::string_view top) {
  if (directory.substr(0, top.size()) != top) return -1;
  std::string_view rest = directory.substr(top.size());
  if (!rest.empty() && rest[0] != '/') return -1;
  return int(std::count(rest.begin(), rest.end(), '/'));
}

class Harvest {
 public:
  Harvest(const SiteUrl& site, const HarvestLimits& limits, HarvestedEntries& entries,
          const std::function<void(const HarvestProgress&)>& progress)
      : site_(site),
        limits_(limits),
        entries_(entries),
        progress_(progress),
        session_(site, limits, NowMs() + limits.maxTimeMs) {}

  HarvestOutcome Run() {
    entries_.Clear();
    if (!session_.ready()) return Fail("the FTP library could not start");
    if (limits_.maxEntries == 0) return CutAt("--max-entries");
    // The site's own listing, at the path, then at the top of the site.
    std::vector<std::string> places = {site_.path};
    if (!site_.path.empty()) places.push_back("");
    bool first = true;
    for (const std::string& place : places) {
      for (const char* name : {"ls-lR.gz", "ls-lR"}) {
        ListingResult r = ReadListing(place, name, first);
        first = false;
        if (r == ListingResult::Failed) return outcome_;
        if (r == ListingResult::Read) {
          outcome_.ok = true;
          outcome_.method = HarvestMethod::PublishedListing;
          outcome_.listing = place + "/" + name;
          return outcome_;
        }
      }
    }
    entries_.Clear();
    outcome_.skipped = 0;
    return Walk();
  }

 private:
  enum class ListingResult { Absent, Read, Failed };

  HarvestOutcome& Fail(std::string error) {
    outcome_.ok = false;
    outcome_.error = std::move(error);
    return outcome_;
  }
  HarvestOutcome& CutAt(const char* limit) {
    outcome_.ok = true;
    outcome_.cut = limit;
    return outcome_;
  }

  void Report() {
    HarvestProgress p{entries_.size(), outcome_.directories};
    if (progress_) progress_(p);
  }

  // Adds an entry unless the entry limit is reached; false once it is.
  bool Keep(const FileEntry& entry) {
    if (entries_.size() >= limits_.maxEntries) {
      outcome_.cut = "--max-entries";
      return false;
    }
    entries_.Add(entry);
    if (entries_.size() % kProgressEvery == 0) Report();
    return true;
  }

  ListingResult ReadListing(const std::string& place, const char* name, bool features) {
    bool gzip = std::string_view(name).ends_with(".gz");
    std::unique_ptr<LsListingParser> parser;
    bool corrupt = false;
    std::string prefixed;
    auto line = [&](std::string_view text) {
      auto entry = parser->ParseLine(text);
      if (!entry) return true;
      // A listing at the path lists what is below it; one at the top lists the whole site,
      // of which only the path's part is kept.
      if (place == site_.path) {
        prefixed = place + std::string(entry->directory);
        entry->directory = prefixed;
      }
      int depth = DepthBelow(entry->directory, site_.path);
      if (depth < 0 || depth > limits_.maxDepth) return true;
      return Keep(*entry);
    };
    LineSplitter lines(line);
    Inflater inflater;
    std::function<bool(std::string_view)> body = [&](std::string_view data) {
      if (!parser) {
        int64_t t = session_.FileTime();
        parser = std::make_unique<LsListingParser>(t >= 0 ? t : int64_t(::time(nullptr)));
      }
      if (!gzip) return lines.Feed(data);
      bool go = inflater.Feed(data, [&](std::string_view text) { return lines.Feed(text); });
      if (!inflater.ok()) corrupt = true;
      return go;
    };
    std::string path = DirectoryUrl(place) + name;
    CURLcode rc = session_.Run(path, nullptr, features, body);
    if (rc == CURLE_OK && gzip && parser && !inflater.complete()) corrupt = true;
    if (rc == CURLE_OK && !corrupt) {
      if (parser) {
        lines.Finish();
        outcome_.skipped += parser->skipped();
      }
      outcome_.skipped += lines.overlongLines();
      Report();
      return ListingResult::Read;
    }
    if (rc == CURLE_WRITE_ERROR && session_.stopped() && !corrupt) {
      // The entry limit: what was read so far stands.
      if (parser) outcome_.skipped += parser->skipped();
      return ListingResult::Read;
    }
    if (corrupt || IsRefusal(rc)) {
      // Not there, or not a listing we can read: the next place, or the walk.
      entries_.Clear();
      outcome_.skipped = 0;
      outcome_.cut.clear();
      return ListingResult::Absent;
    }
    if (rc == CURLE_OPERATION_TIMEDOUT && session_.pastDeadline()) {
      CutAt("--max-time");
      return ListingResult::Read;
    }
    Fail(session_.ErrorText(rc));
    return ListingResult::Failed;
  }

  HarvestOutcome Walk() {
    bool mlsd = session_.offersMlsd();
    outcome_.method = mlsd ? HarvestMethod::Mlsd : HarvestMethod::List;
    struct Pending {
      std::string path;
      int depth;
    };
    std::deque<Pending> pending{{site_.path, 0}};
    // A server that follows links shows a linked directory as a directory; its unique fact
    // (where it gives one) keeps the walk from going round.
    std::unordered_set<std::string> seen;
    if (!session_.startUnique().empty()) seen.insert(session_.startUnique());
    while (!pending.empty()) {
      if (session_.pastDeadline()) return CutAt("--max-time");
      Pending dir = std::move(pending.front());
      pending.pop_front();
      std::vector<std::string> below;
      bool walkBelow = dir.depth < limits_.maxDepth;
      LsListingParser parser(int64_t(::time(nullptr)));
      parser.ParseLine((dir.path.empty() ? std::string(".") : dir.path) + ":");
      auto line = [&](std::string_view text) {
        FileEntry entry;
        bool isDirectory = false;
        if (mlsd) {
          auto m = ParseMlsdLine(text);
          if (!m) {
            if (!text.empty() && text != "\r") ++outcome_.skipped;
            return true;
          }
          if (m->type == MlsdEntry::Type::ThisDirectory) {
            if (!m->unique.empty()) seen.emplace(m->unique);
            return true;
          }
          if (m->type == MlsdEntry::Type::ParentDirectory) return true;
          if (!IsIndexableName(m->name)) {
            ++outcome_.skipped;
            return true;
          }
          entry = {dir.path, m->name, m->size, m->mode, m->modified};
          isDirectory = m->type == MlsdEntry::Type::Directory &&
                        (m->unique.empty() || seen.emplace(m->unique).second);
        } else {
          auto e = parser.ParseLine(text);
          if (!e) return true;
          // A line that looked like a directory header moved the parser elsewhere.
          if (e->directory != dir.path) {
            ++outcome_.skipped;
            return true;
          }
          entry = *e;
          isDirectory = S_ISDIR(entry.mode);
        }
        if (!Keep(entry)) return false;
        if (isDirectory && walkBelow) below.emplace_back(entry.name);
        return true;
      };
      LineSplitter lines(line);
      std::function<bool(std::string_view)> body = [&](std::string_view data) {
        return lines.Feed(data);
      };
      CURLcode rc = session_.Run(DirectoryUrl(dir.path), mlsd ? "MLSD" : nullptr, false, body);
      if (rc == CURLE_OK) lines.Finish();
      if (!mlsd) outcome_.skipped += parser.skipped();
      outcome_.skipped += lines.overlongLines();
      if (rc == CURLE_WRITE_ERROR && session_.stopped()) return CutAt("--max-entries");
      if (rc == CURLE_OPERATION_TIMEDOUT && session_.pastDeadline()) return CutAt("--max-time");
      if (IsRefusal(rc)) {
        // The top must be there; a directory below that we may not read is passed over.
        if (dir.path == site_.path) return Fail(session_.ErrorText(rc));
        ++outcome_.skipped;
        continue;
      }
      if (rc != CURLE_OK) return Fail(session_.ErrorText(rc));
      ++outcome_.directories;
      Report();
      for (std::string& name : below) pending.push_back({dir.path + "/" + name, dir.depth + 1});
    }
    outcome_.ok = true;
    return outcome_;
  }

  const SiteUrl& site_;
  const HarvestLimits& limits_;
  HarvestedEntries& entries_;
  const std::function<void(const HarvestProgress&)>& progress_;
  Session session_;
  HarvestOutcome outcome_;
};

}  // namespace

void HarvestedEntries::Add(const FileEntry& entry) {
  if (directories_.empty() || directories_.back() != entry.directory) {
    directories_.emplace_back(entry.directory);
  }
  items_.push_back({uint32_t(directories_.size() - 1), std::string(entry.name), entry.size,
                    entry.mode, entry.modified});
}

void HarvestedEntries::Clear() {
  directories_.clear();
  items_.clear();
}

void HarvestedEntries::ForEach(const std::function<void(const FileEntry&)>& sink) const {
  for (const Item& item : items_) {
    FileEntry e;
    e.directory = directories_[item.directory];
    e.name = item.name;
    e.size = item.size;
    e.mode = item.mode;
    e.modified = item.modified;
    sink(e);
  }
}

HarvestOutcome HarvestSite(const SiteUrl& site, const HarvestLimits& limits,
                           HarvestedEntries& entries,
                           const std::function<void(const HarvestProgress&)>& progress) {
  return Harvest(site, limits, entries, progress).Run();
}

const char* HarvestMethodText(HarvestMethod method) {
  switch (method) {
    case HarvestMethod::PublishedListing: return "listing";
    case HarvestMethod::Mlsd: return "MLSD";
    case HarvestMethod::List: return "LIST";
    case HarvestMethod::None: break;
  }
  return "none";
}
