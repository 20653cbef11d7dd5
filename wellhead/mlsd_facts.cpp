#include "wellhead/mlsd_facts.h"

#include <sys/stat.h>

#include "wellhead/civil_time.h"

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x | 0x20);
    if (y >= 'A' && y <= 'Z') y = char(y | 0x20);
    if (x != y) return false;
  }
  return true;
}

std::optional<uint64_t> Digits(std::string_view s, int base, std::size_t maxDigits) {
  if (s.empty() || s.size() > maxDigits) return std::nullopt;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c >= '0' + base) return std::nullopt;
    n = n * uint64_t(base) + uint64_t(c - '0');
  }
  return n;
}

MlsdEntry::Type TypeFromFact(std::string_view value) {
  using Type = MlsdEntry::Type;
  if (EqualNoCase(value, "file")) return Type::File;
  if (EqualNoCase(value, "dir")) return Type::Directory;
  if (EqualNoCase(value, "cdir")) return Type::ThisDirectory;
  if (EqualNoCase(value, "pdir")) return Type::ParentDirectory;
  // Servers name links in the OS.unix namespace: "OS.unix=symlink", "OS.unix=slink:/target".
  std::string_view os = value.substr(0, 8);
  if (EqualNoCase(os, "OS.unix=")) {
    std::string_view kind = value.substr(8);
    kind = kind.substr(0, kind.find(':'));
    if (EqualNoCase(kind, "symlink") || EqualNoCase(kind, "slink")) return Type::Link;
  }
  return Type::Other;
}

uint32_t TypeBits(MlsdEntry::Type type) {
  switch (type) {
    case MlsdEntry::Type::Directory:
    case MlsdEntry::Type::ThisDirectory:
    case MlsdEntry::Type::ParentDirectory:
      return S_IFDIR;
    case MlsdEntry::Type::Link:
      return S_IFLNK;
    default:
      return S_IFREG;
  }
}

}  // namespace

std::optional<int64_t> ParseMlsdTime(std::string_view text) {
  std::size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    if (!Digits(text.substr(dot + 1), 10, 9)) return std::nullopt;
    text = text.substr(0, dot);
  }
  if (text.size() != 14 || !Digits(text, 10, 14)) return std::nullopt;
  auto field = [&](std::size_t at, std::size_t n) { return int(*Digits(text.substr(at, n), 10, n)); };
  CivilTime t{field(0, 4), field(4, 2), field(6, 2), field(8, 2), field(10, 2), field(12, 2)};
  // A leap second (60) is allowed by the time-val's grammar.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
      t.second > 60)
    return std::nullopt;
  return SecondsFromCivil(t);
}

std::optional<MlsdEntry> ParseMlsdLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // The facts end at the first "; " (a fact value cannot hold a space), or the line is a
  // bare " name" with no facts at all.
  std::size_t end = line.find(' ');
  if (end == std::string_view::npos || (end > 0 && line[end - 1] != ';')) return std::nullopt;
  MlsdEntry entry;
  entry.name = line.substr(end + 1);
  if (entry.name.empty()) return std::nullopt;
  std::string_view facts = line.substr(0, end);
  std::optional<uint32_t> permissions;
  bool typed = false;
  while (!facts.empty()) {
    std::size_t semi = facts.find(';');
    std::string_view fact = facts.substr(0, semi);
    facts = semi == std::string_view::npos ? std::string_view() : facts.substr(semi + 1);
    std::size_t equals = fact.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = fact.substr(0, equals), value = fact.substr(equals + 1);
    if (EqualNoCase(key, "type")) {
      entry.type = TypeFromFact(value);
      typed = true;
    } else if (EqualNoCase(key, "size") || EqualNoCase(key, "sizd")) {
      // "sizd" is a directory's size on some servers; "size" wins where both come.
      if (auto n = Digits(value, 10, 18); n && (EqualNoCase(key, "size") || entry.size == 0))
        entry.size = int64_t(*n);
    } else if (EqualNoCase(key, "modify")) {
      if (auto t = ParseMlsdTime(value)) entry.modified = *t;
    } else if (EqualNoCase(key, "UNIX.mode")) {
      // Some servers write the octal digits the way their language does ("0o644").
      if (value.size() > 2 && value[0] == '0' && (value[1] == 'o' || value[1] == 'O'))
        value.remove_prefix(2);
      if (auto n = Digits(value, 8, 7)) permissions = uint32_t(*n) & 07777;
    } else if (EqualNoCase(key, "unique")) {
      entry.unique = value;
    }
  }
  if (!typed) entry.type = MlsdEntry::Type::Other;
  uint32_t type = TypeBits(entry.type);
  // Without a mode the usual one of its type: what an anonymous reader may do.
  uint32_t usual = type == S_IFREG ? 0644 : 0755;
  if (type == S_IFLNK) usual = 0777;
  entry.mode = type | permissions.value_or(usual);
  return entry;
}
