/*
 * Turns DOS-style paths into Linux ones and runs directory calls on the result. ToHostPath does
 * the textual step; FindHostPath builds on it and consults the file system, component by
 * component, to recover the real letter case, and ChangeDir and MakeDir act on what it gives.
 * FExpand and FSplit work on text alone, except that FExpand takes the base of a relative path
 * from CurrentDir. Nothing is cached between calls.
 */
#include "platform/dos/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <vector>

namespace dos {
namespace {

// lstat does not follow a symbolic link, so a dangling link still counts as an existing entry.
bool EntryExists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

// The name in directory `dir` ("" = current) equal to `name` without regard to case.
std::string FindInDirectory(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  // A directory that cannot be opened gives the same empty result as one without a match. If
  // several names differ only in case, the first that readdir returns wins, in no sorted order.
  if (d == nullptr) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

// Empty components vanish: "/a//b/" gives "a" and "b", so callers must look at the path itself for
// a leading or trailing slash.
std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

std::string ToHostPath(std::string_view dosPath) {
  std::string s(dosPath);
  for (char& c : s)
    if (c == '\\') c = '/';
  // "c:x" becomes "x", relative to the one current directory. The cast is needed because isalpha
  // is undefined for negative char values.
  if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') s.erase(0, 2);
  return s;
}

std::string FindHostPath(std::string_view dosPath) {
  std::string host = ToHostPath(dosPath);
  if (host.empty() || EntryExists(host)) return host;
  std::vector<std::string> parts = SplitComponents(host);
  // At the start of each round the result is empty or ends in "/". With only /tmp/a.txt on disk,
  // "/Tmp/A.TXT" grows as "/", "/tmp/", "/tmp/a.txt".
  std::string result = host[0] == '/' ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string candidate = result + parts[i];
    if (!EntryExists(candidate) && parts[i] != "." && parts[i] != "..") {
      std::string match = FindInDirectory(result, parts[i]);
      if (match.empty()) {
        // Nothing matches from here on: the rest stays as written.
        for (std::size_t j = i; j < parts.size(); ++j) {
          result += parts[j];
          if (j + 1 < parts.size()) result += '/';
        }
        if (host.back() == '/') result += '/';
        return result;
      }
      candidate = result + match;
    }
    result = candidate;
    if (i + 1 < parts.size()) result += '/';
  }
  if (host.back() == '/' && result.back() != '/') result += '/';
  return result;
}

std::string CurrentDir() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) return "/";
  return buf;
}

std::string FExpand(std::string_view dosPath) {
  std::string host = ToHostPath(dosPath);
  bool trailing = host.empty() || host.back() == '/';
  if (host.empty() || host[0] != '/') host = CurrentDir() + "/" + host;
  std::vector<std::string> kept;
  for (const std::string& part : SplitComponents(host)) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." at the root is dropped, so "/../x" gives "/x". This is done on the text, without
      // following symbolic links.
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string result;
  for (const std::string& part : kept) result += "/" + part;
  if (result.empty() || trailing) result += "/";
  return result;
}

void FSplit(std::string_view path, std::string& dir, std::string& name, std::string& ext) {
  std::size_t sep = path.find_last_of("/\\");
  std::size_t start = sep == std::string_view::npos ? 0 : sep + 1;
  dir = std::string(path.substr(0, start));
  std::string_view rest = path.substr(start);
  std::size_t dot = rest.rfind('.');
  // "." and ".." are whole names without an extension. Otherwise the last dot decides: "a.tar.gz"
  // gives "a.tar" and ".gz", while ".profile" gives an empty name and ".profile" as ext.
  if (rest == "." || rest == ".." || dot == std::string_view::npos) {
    name = std::string(rest);
    ext.clear();
  } else {
    name = std::string(rest.substr(0, dot));
    ext = std::string(rest.substr(dot));
  }
}

bool ChangeDir(std::string_view dosPath) {
  std::string host = FindHostPath(dosPath);
  if (host.empty()) return true;  // a drive alone: there are no drives here
  return chdir(host.c_str()) == 0;
}

bool MakeDir(std::string_view dosPath) {
  // An entry differing only in case is found here, so mkdir fails on it instead of creating a
  // second directory beside it.
  std::string host = FindHostPath(dosPath);
  if (host.empty()) return false;
  return mkdir(host.c_str(), 0777) == 0;
}

}  // namespace dos
