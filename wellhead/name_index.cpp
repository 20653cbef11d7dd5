#include "wellhead/name_index.h"

#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <unordered_map>

namespace {

// The scan looks at the clock after each stretch of this many buffer bytes.
constexpr std::size_t kScanStretch = 1 << 20;

// The longest literal (lower case) that every match of the pattern holds, from RE2's
// prefilter atoms: one without which the prefilter lets nothing through. Empty when none.
std::string RequiredLiteral(std::string_view pattern, const RE2::Options& options) {
  re2::FilteredRE2 filter(3);
  int id;
  if (filter.Add(re2::StringPiece(pattern.data(), pattern.size()), options, &id) != RE2::NoError)
    return {};
  std::vector<std::string> atoms;
  filter.Compile(&atoms);
  std::string best;
  std::vector<int> others, passed;
  for (std::size_t a = 0; a < atoms.size(); ++a) {
    others.clear();
    for (std::size_t b = 0; b < atoms.size(); ++b) {
      if (b != a) others.push_back(int(b));
    }
    filter.AllPotentials(others, &passed);
    if (passed.empty() && atoms[a].size() > best.size()) best = atoms[a];
  }
  return best;
}

struct RawEntry {
  uint32_t nameOffset;
  uint32_t nameLength;
  IndexedEntry entry;
};

}  // namespace

// Gathers the rows of one read of the store, then sorts them into a NameIndex.
class NameIndexBuilder : public IndexReader {
 public:
  void Source(int64_t id, std::string_view host) override {
    hostOf_[id] = uint32_t(hosts_.size());
    hosts_.emplace_back(host);
  }
  void Directory(int64_t id, int64_t source, std::string_view path) override {
    auto host = hostOf_.find(source);
    if (host == hostOf_.end()) return;
    directoryOf_[id] = uint32_t(directories_.size());
    directories_.push_back({std::string(path), host->second});
  }
  void Entry(int64_t directory, std::string_view name, int64_t size, uint32_t mode,
             int64_t modified) override {
    auto found = directoryOf_.find(directory);
    if (found == directoryOf_.end() || !IsIndexableName(name)) return;
    if (arena_.size() + name.size() > std::numeric_limits<uint32_t>::max() / 2) {
      tooLarge_ = true;
      return;
    }
    raw_.push_back({uint32_t(arena_.size()), uint32_t(name.size()),
                    IndexedEntry{found->second, mode, size, modified}});
    arena_.append(name);
  }

  bool Build(NameIndex& index, std::string& error) {
    if (tooLarge_) {
      error = "the index holds more names than the server can keep";
      return false;
    }
    auto nameOf = [&](const RawEntry& r) {
      return std::string_view(arena_).substr(r.nameOffset, r.nameLength);
    };
    std::vector<uint32_t> order(raw_.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      std::string_view na = nameOf(raw_[a]), nb = nameOf(raw_[b]);
      if (na != nb) return na < nb;
      const auto& da = directories_[raw_[a].entry.directory];
      const auto& db = directories_[raw_[b].entry.directory];
      if (da.host != db.host) return hosts_[da.host] < hosts_[db.host];
      return da.path < db.path;
    });
    NameIndex built;
    built.names_.reserve(arena_.size() + raw_.size());
    built.entries_.reserve(raw_.size());
    std::string_view previous;
    bool first = true;
    for (uint32_t i : order) {
      std::string_view name = nameOf(raw_[i]);
      if (first || name != previous) {
        built.nameStart_.push_back(uint32_t(built.names_.size()));
        built.entryStart_.push_back(uint32_t(built.entries_.size()));
        built.names_.append(name);
        built.names_ += '\n';
        previous = name;
        first = false;
      }
      built.entries_.push_back(raw_[i].entry);
    }
    built.nameStart_.push_back(uint32_t(built.names_.size()));
    built.entryStart_.push_back(uint32_t(built.entries_.size()));
    built.lowered_ = built.names_;
    for (char& c : built.lowered_) {
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    built.directories_.reserve(directories_.size());
    for (auto& d : directories_) built.directories_.push_back({std::move(d.path), d.host});
    built.hosts_ = std::move(hosts_);
    index = std::move(built);
    return true;
  }

 private:
  std::unordered_map<int64_t, uint32_t> hostOf_;
  std::unordered_map<int64_t, uint32_t> directoryOf_;
  std::vector<std::string> hosts_;
  std::vector<NameIndex::Directory> directories_;
  std::string arena_;
  std::vector<RawEntry> raw_;
  bool tooLarge_ = false;
};

bool NameIndex::Load(IndexStore& store, std::string& error) {
  NameIndexBuilder builder;
  if (!store.ReadAll(builder, error)) return false;
  return builder.Build(*this, error);
}

std::string_view NameIndex::Name(std::size_t i) const {
  return std::string_view(names_).substr(nameStart_[i], nameStart_[i + 1] - nameStart_[i] - 1);
}

std::size_t NameIndex::NameAt(std::size_t pos) const {
  auto it = std::upper_bound(nameStart_.begin(), nameStart_.end(), uint32_t(pos));
  return std::size_t(it - nameStart_.begin()) - 1;
}

bool NameIndex::TakeName(std::size_t i, uint32_t& toSkip, uint32_t max,
                         std::vector<MatchHit>& hits) const {
  for (uint32_t e = entryStart_[i]; e < entryStart_[i + 1]; ++e) {
    if (hits.size() >= max) return false;
    if (toSkip > 0) {
      --toSkip;
      continue;
    }
    const IndexedEntry& entry = entries_[e];
    const Directory& directory = directories_[entry.directory];
    hits.push_back({hosts_[directory.host], directory.path, Name(i), &entry});
  }
  return hits.size() < max;
}

MatchOutcome NameIndex::Find(MatchType type, std::string_view target, uint32_t offset,
                             uint32_t max, const MatchLimits& limits,
                             std::vector<MatchHit>& hits) const {
  MatchOutcome outcome;
  hits.clear();
  if (max == 0 || nameCount() == 0) return outcome;
  // Names hold no line feed, and a target with one would match across two names.
  if (type != MatchType::Regex && target.find('\n') != std::string_view::npos) return outcome;
  uint32_t toSkip = offset;

  if (type == MatchType::Exact) {
    std::size_t lo = 0, hi = nameCount();
    while (lo < hi) {
      std::size_t mid = lo + (hi - lo) / 2;
      if (Name(mid) < target) lo = mid + 1;
      else hi = mid;
    }
    if (lo < nameCount() && Name(lo) == target) TakeName(lo, toSkip, max, hits);
    return outcome;
  }

  // Substring and regular expression: find the next place in the buffer that can match,
  // take that name, and go on at the name after it.
  RE2::Options options;
  options.set_posix_syntax(true);  // with one_line off, ^ and $ match at each name's ends
  options.set_one_line(false);
  options.set_never_nl(true);
  options.set_perl_classes(true);
  options.set_word_boundary(true);
  options.set_log_errors(false);
  options.set_max_mem(limits.regexMemory);
  if (type == MatchType::SubstringNoCase) {
    options.set_literal(true);
    options.set_case_sensitive(false);
  }
  std::unique_ptr<RE2> re;
  if (type != MatchType::Substring) {
    re = std::make_unique<RE2>(re2::StringPiece(target.data(), target.size()), options);
    if (!re->ok()) {
      outcome.ok = false;
      outcome.error = re->error_code() == RE2::ErrorPatternTooLarge
                          ? "pattern too large"
                          : "bad regular expression: " + re->error();
      return outcome;
    }
  }
  auto started = std::chrono::steady_clock::now();
  auto overtime = [&] { return std::chrono::steady_clock::now() - started > limits.work; };
  const std::size_t end = names_.size();
  std::size_t pos = 0;

  // A literal every match must hold is looked for with memmem, far faster than the DFA:
  // the substring itself, or a literal the regular expression requires (in lower case, so
  // in the lower-case copy). Candidates are checked on their name alone.
  std::string atom = type == MatchType::Substring ? std::string(target)
                     : type == MatchType::Regex   ? RequiredLiteral(target, options)
                                                  : std::string();
  const std::string& haystack = type == MatchType::Substring ? names_ : lowered_;
  std::size_t candidates = 0;
  while (!atom.empty() && pos < end) {
    if (++candidates % 1024 == 0) {
      if (overtime()) {
        outcome.cut = true;
        return outcome;
      }
      // A literal in most names is no filter: the DFA does the rest faster.
      if (type == MatchType::Regex && candidates * 32 > NameAt(pos)) break;
    }
    const void* hit = memmem(haystack.data() + pos, end - pos, atom.data(), atom.size());
    if (!hit) return outcome;
    std::size_t i = NameAt(std::size_t(static_cast<const char*>(hit) - haystack.data()));
    std::string_view name = Name(i);
    bool match = type == MatchType::Substring ||
                 RE2::PartialMatch(re2::StringPiece(name.data(), name.size()), *re);
    if (match && !TakeName(i, toSkip, max, hits)) return outcome;
    pos = nameStart_[i + 1];
  }
  if (type == MatchType::Substring) return outcome;

  while (pos < end) {
    if (overtime()) {
      outcome.cut = true;
      return outcome;
    }
    // A stretch ends at a name's end, so no match is cut in two.
    std::size_t stretchEnd = std::min(end, pos + kScanStretch);
    if (stretchEnd < end) stretchEnd = nameStart_[NameAt(stretchEnd) + 1];
    while (pos < stretchEnd) {
      re2::StringPiece match;
      if (!re->Match(names_, pos, stretchEnd, RE2::UNANCHORED, &match, 1)) break;
      std::size_t i = NameAt(std::size_t(match.data() - names_.data()));
      std::string_view name = Name(i);
      // A match that ran past the name's line end (a class like [^a] can) is checked again
      // on the name alone.
      if (RE2::PartialMatch(re2::StringPiece(name.data(), name.size()), *re) &&
          !TakeName(i, toSkip, max, hits))
        return outcome;
      pos = nameStart_[i + 1];
    }
    pos = std::max(pos, stretchEnd);
  }
  return outcome;
}
