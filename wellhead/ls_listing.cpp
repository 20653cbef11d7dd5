/*
 * Turns the lines of a recursive ls listing into file entries, one line per call. ParseLine splits
 * a line into words, and a first word that reads as a mode makes it an entry line; otherwise the
 * line is tried as a total line and then as a directory header. A header sets the directory that
 * later entries get, so lines must be fed in listing order. The columns before the date vary, so
 * an entry line tries its numeric words as the size until one is followed by a date.
 */
#include "wellhead/ls_listing.h"

#include <sys/stat.h>

#include <array>

#include "wellhead/civil_time.h"
#include "wellhead/unix_mode.h"

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
// Slack for clocks a little ahead of the listing's own time.
constexpr int64_t kFutureSlackSeconds = 86400;
// Enough words to reach the date of every form read here: mode, links, owner, group, size,
// then the three date words (and a few spare for odd owner or device columns).
constexpr int kMaxWords = 12;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct Word {
  std::size_t begin;
  std::size_t end;
};

// Takes digits alone, with no sign or blanks. Nineteen digits reach at most 9999999999999999999,
// which fits in 64 unsigned bits, so the sum cannot overflow. It can still pass INT64_MAX, which
// ParseLine tests before it stores a size.
std::optional<uint64_t> Number(std::string_view s, std::size_t maxDigits = 19) {
  if (s.empty() || s.size() > maxDigits) return std::nullopt;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + uint64_t(c - '0');
  }
  return n;
}

int MonthNumber(std::string_view s) {
  if (s.size() != 3) return 0;
  char lower[3];
  // Setting bit 0x20 lowers ASCII capitals, so "Jan" and "JAN" both match "jan". A result of 0
  // means no month.
  for (int i = 0; i < 3; ++i) lower[i] = char(s[i] | 0x20);
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    if (std::string_view(lower, 3) == kMonths[m]) return int(m) + 1;
  }
  return 0;
}

bool ReadClock(std::string_view s, int& hour, int& minute) {
  std::size_t colon = s.find(':');
  // One or two hour digits and exactly two minute digits: "9:05" has its colon at 1 and 4 - 1 = 3,
  // so it passes, while "09:05:30" gives 8 - 2 = 6 and fails.
  if (colon == std::string_view::npos || colon == 0 || colon > 2 || s.size() - colon != 3)
    return false;
  auto h = Number(s.substr(0, colon));
  auto m = Number(s.substr(colon + 1));
  if (!h || !m || *h > 23 || *m > 59) return false;
  // Written only once both parts are good, so ReadDate can still read the word as a year after a
  // failure, with its time of day untouched.
  hour = int(*h);
  minute = int(*m);
  return true;
}

struct DateWords {
  int64_t seconds = 0;
  std::size_t words = 0;  // how many words the date took
};

// "Mon dd hh:mm", "Mon dd yyyy" or the long-iso "yyyy-mm-dd hh:mm" starting at word i.
std::optional<DateWords> ReadDate(std::string_view line, const Word* w, int count, int i,
                                  int64_t referenceTime, int referenceYear) {
  auto text = [&](int k) { return line.substr(w[k].begin, w[k].end - w[k].begin); };
  CivilTime t;
  // This form takes two words, so it must be tried before the test below that asks for three.
  if (i + 1 < count && text(i).size() == 10 && text(i)[4] == '-' && text(i)[7] == '-') {
    auto y = Number(text(i).substr(0, 4)), m = Number(text(i).substr(5, 2)),
         d = Number(text(i).substr(8, 2));
    if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
    if (!ReadClock(text(i + 1), t.hour, t.minute)) return std::nullopt;
    t.year = int(*y);
    t.month = int(*m);
    t.day = int(*d);
    return DateWords{SecondsFromCivil(t), 2};
  }
  if (i + 2 >= count) return std::nullopt;
  t.month = MonthNumber(text(i));
  auto d = Number(text(i + 1), 2);
  if (t.month == 0 || !d || *d < 1 || *d > 31) return std::nullopt;
  t.day = int(*d);
  std::string_view last = text(i + 2);
  if (ReadClock(last, t.hour, t.minute)) {
    t.year = referenceYear;
    int64_t seconds = SecondsFromCivil(t);
    // With a reference of 10 January 2024, "Dec 20 14:00" would first land in December 2024, far
    // past the slack, and so becomes December 2023.
    if (seconds > referenceTime + kFutureSlackSeconds) {
      t.year -= 1;
      seconds = SecondsFromCivil(t);
    }
    return DateWords{seconds, 3};
  }
  auto y = Number(last, 4);
  if (!y || last.size() != 4 || *y < 1900) return std::nullopt;
  t.year = int(*y);
  return DateWords{SecondsFromCivil(t), 3};
}

}  // namespace

LsListingParser::LsListingParser(int64_t referenceTime)
    : referenceTime_(referenceTime), referenceYear_(CivilFromSeconds(referenceTime).year) {}

bool LsListingParser::ReadHeader(std::string_view line) {
  if (line.size() < 2 || line.back() != ':') return false;
  std::string_view path = line.substr(0, line.size() - 1);
  if (path == ".") path = "";
  else if (path.substr(0, 2) == "./") path.remove_prefix(2);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  directory_.clear();
  directoryUsable_ = true;
  std::size_t start = 0;
  // Rebuilds the path with one slash before each part: "./pub//linux/" becomes "/pub/linux", and
  // the listing's root becomes the empty string.
  while (start < path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") {
      // One bad part spoils the whole directory. The header itself still counts as read, but the
      // entries under it are skipped one by one until the next header.
      if (!IsIndexableName(part)) directoryUsable_ = false;
      directory_ += '/';
      directory_ += part;
    }
    start = slash + 1;
  }
  return true;
}

std::optional<FileEntry> LsListingParser::ParseLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  Word words[kMaxWords];
  int count = 0;
  for (std::size_t pos = 0; pos < line.size() && count < kMaxWords;) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos == line.size()) break;
    std::size_t begin = pos;
    while (pos < line.size() && !IsBlank(line[pos])) ++pos;
    words[count++] = Word{begin, pos};
  }
  if (count == 0) return std::nullopt;
  auto text = [&](int k) { return line.substr(words[k].begin, words[k].end - words[k].begin); };

  if (auto mode = ModeFromText(text(0))) {
    // The size is the number right before the date; owner and group columns vary.
    for (int i = 2; i < count; ++i) {
      auto size = Number(text(i - 1));
      if (!size) continue;
      auto date = ReadDate(line, words, count, i, referenceTime_, referenceYear_);
      if (!date) continue;
      // Steps over exactly one separator after the date, so a name that itself starts with blanks
      // keeps them.
      std::size_t nameStart = words[i + int(date->words) - 1].end + 1;
      if (nameStart >= line.size()) break;
      std::string_view name = line.substr(nameStart);
      if ((*mode & S_IFMT) == S_IFLNK) name = name.substr(0, name.find(" -> "));
      if (name == "." || name == "..") return std::nullopt;
      if (!IsIndexableName(name) || !directoryUsable_) break;
      bool device = (*mode & S_IFMT) == S_IFCHR || (*mode & S_IFMT) == S_IFBLK;
      // Leaving the loop here counts the line as skipped, whereas a failed size or date above only
      // moves on to the next word.
      if (!device && *size > uint64_t(INT64_MAX)) break;
      FileEntry entry;
      entry.directory = directory_;
      entry.name = name;
      entry.size = device ? 0 : int64_t(*size);
      entry.mode = *mode;
      entry.modified = date->seconds;
      return entry;
    }
    ++skipped_;
    return std::nullopt;
  }
  if (count == 2 && text(0) == "total" && Number(text(1))) return std::nullopt;
  if (ReadHeader(line)) return std::nullopt;
  ++skipped_;
  return std::nullopt;
}
