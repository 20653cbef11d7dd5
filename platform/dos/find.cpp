/*
 * Lists directory entries that match a DOS pattern, giving each the attribute byte DOS would show.
 * FindFiles splits the pattern at its last separator, finds the directory without regard to case,
 * then filters by name, by attribute and sorts. Exists shares only the path lookup and ignores
 * attributes.
 */
#include "platform/dos/find.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/dos/paths.h"

namespace dos {
namespace {

char Lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// Matches greedily with one point of return. A star first stands for nothing; on a later mismatch
// the scan goes back to it and lets it take one more character. For "*.txt" and "read.txt" it
// grows to "read" before the dot fits. Only the latest star needs remembering, as an earlier one
// could gain nothing by growing.
bool Glob(std::string_view p, std::string_view s) {
  std::size_t pi = 0, si = 0, starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || Lower(p[pi]) == Lower(s[si]))) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starS = si;
    } else if (starP != std::string_view::npos) {
      pi = starP + 1;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  // The full pattern goes first; "data.*" fails on "data" here and matches below once ".*" is cut
  // off.
  if (Glob(pattern, name)) return true;
  // "name.*" also stands for "name" without an extension.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return Glob(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

uint8_t AttributesOf(const std::string& hostPath, std::string_view name) {
  struct stat st{};
  uint8_t attr = 0;
  // stat follows links, so a link to a directory counts as a directory.
  if (stat(hostPath.c_str(), &st) != 0) {
    attr = kSysFile;  // a dangling link: neither file nor directory
  } else if (S_ISDIR(st.st_mode)) {
    attr = kDirectory;
  } else if (!S_ISREG(st.st_mode)) {
    attr = kSysFile;
  }
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= kHidden;
  return attr;
}

std::vector<SearchRec> FindFiles(std::string_view dosPattern, uint8_t attrMask) {
  std::string host = ToHostPath(dosPattern);
  std::size_t sep = host.rfind('/');
  std::string dir = sep == std::string::npos ? "" : host.substr(0, sep + 1);
  std::string pattern = sep == std::string::npos ? host : host.substr(sep + 1);
  std::vector<SearchRec> found;
  // A pattern that ends in a separator names no entry, so nothing is found.
  if (pattern.empty()) return found;
  std::string hostDir = dir.empty() ? "" : FindHostPath(dir);
  // Entry names are appended directly below, so the slash must be there.
  if (!hostDir.empty() && hostDir.back() != '/') hostDir += '/';
  DIR* d = opendir(hostDir.empty() ? "." : hostDir.c_str());
  if (d == nullptr) return found;
  const uint8_t special = kHidden | kSysFile | kDirectory;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (!MatchesPattern(pattern, name)) continue;
    std::string path = hostDir + name;
    uint8_t attr = AttributesOf(path, name);
    // Skips an entry with a special bit the mask lacks: a hidden file (0x02) under mask 0x10
    // leaves 0x02 and is passed over. Ordinary files have none of these bits and always stay.
    if ((attr & special & ~attrMask) != 0) continue;
    struct stat st{};
    int64_t size = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
    found.push_back({name, attr, size});
  }
  closedir(d);
  // Sorted as DOS names compare: without regard to case.
  std::sort(found.begin(), found.end(), [](const SearchRec& a, const SearchRec& b) {
    int order = strcasecmp(a.name.c_str(), b.name.c_str());
    // Names that differ only in case, which Linux allows side by side, fall back to byte order so
    // the result is the same on each run.
    return order != 0 ? order < 0 : a.name < b.name;
  });
  return found;
}

bool Exists(std::string_view dosPath) {
  std::string host = FindHostPath(dosPath);
  struct stat st{};
  // lstat looks at the link itself, so a dangling one still exists.
  return !host.empty() && lstat(host.c_str(), &st) == 0;
}

}  // namespace dos
