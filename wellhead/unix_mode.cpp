/*
 * Converts between ls -l mode text and numeric modes. Both directions share the kTypes table for
 * the first character and handle the nine permission characters as three triples, at shifts 6, 3
 * and 0 for owner, group and others. For example, "-rwsr-x---" becomes S_IFREG with octal 4750,
 * and ModeText turns that back into the same text.
 */
#include "wellhead/unix_mode.h"

#include <sys/stat.h>

namespace {

struct TypeLetter {
  char letter;
  uint32_t type;
};

constexpr TypeLetter kTypes[] = {
    {'-', S_IFREG}, {'d', S_IFDIR},  {'l', S_IFLNK}, {'c', S_IFCHR},
    {'b', S_IFBLK}, {'p', S_IFIFO}, {'s', S_IFSOCK},
};

// One rwx triple; `special` is the set-id or sticky bit its third letter can carry,
// shown as `setLetter` with execute and its capital without.
bool ReadTriple(std::string_view t, uint32_t shift, uint32_t special, char setLetter,
                uint32_t& mode) {
  // Bits are added as letters are read, so a false return leaves mode partly filled; ModeFromText
  // then discards it.
  if (t[0] == 'r') mode |= 4u << shift; else if (t[0] != '-') return false;
  if (t[1] == 'w') mode |= 2u << shift; else if (t[1] != '-') return false;
  char x = t[2];
  if (x == 'x') mode |= 1u << shift;
  else if (x == setLetter) mode |= (1u << shift) | special;
  else if (x == setLetter - 'a' + 'A') mode |= special;
  else if (x != '-') return false;
  return true;
}

void WriteTriple(uint32_t mode, uint32_t shift, uint32_t special, char setLetter,
                 std::string& out) {
  out += (mode & (4u << shift)) ? 'r' : '-';
  out += (mode & (2u << shift)) ? 'w' : '-';
  bool x = mode & (1u << shift);
  // With the set-id bit, an owner triple of octal 6 is written "rwS" and one of 7 "rws", so the
  // execute bit is not lost.
  if (mode & special) out += x ? setLetter : char(setLetter - 'a' + 'A');
  else out += x ? 'x' : '-';
}

}  // namespace

std::optional<uint32_t> ModeFromText(std::string_view text) {
  // The marker is dropped only from an eleven-character text, so a ten-character text ending in
  // one still fails in the last triple.
  if (text.size() == 11 && (text[10] == '+' || text[10] == '.' || text[10] == '@'))
    text.remove_suffix(1);
  if (text.size() != 10) return std::nullopt;
  uint32_t mode = 0;
  bool typed = false;
  for (const TypeLetter& t : kTypes) {
    if (t.letter == text[0]) {
      mode = t.type;
      typed = true;
    }
  }
  if (!typed) return std::nullopt;
  if (!ReadTriple(text.substr(1, 3), 6, S_ISUID, 's', mode) ||
      !ReadTriple(text.substr(4, 3), 3, S_ISGID, 's', mode) ||
      !ReadTriple(text.substr(7, 3), 0, S_ISVTX, 't', mode))
    return std::nullopt;
  return mode;
}

std::string ModeText(uint32_t mode) {
  std::string out;
  out.reserve(10);
  // Stays '?' for a type outside kTypes; ModeFromText refuses such text, so that mode cannot be
  // read back.
  char letter = '?';
  for (const TypeLetter& t : kTypes) {
    // The whole type field is compared because type values share bits: S_IFSOCK contains the bit
    // of S_IFREG.
    if ((mode & S_IFMT) == t.type) letter = t.letter;
  }
  out += letter;
  WriteTriple(mode, 6, S_ISUID, 's', out);
  WriteTriple(mode, 3, S_ISGID, 's', out);
  WriteTriple(mode, 0, S_ISVTX, 't', out);
  return out;
}

bool IsDirectoryMode(uint32_t mode) { return (mode & S_IFMT) == S_IFDIR; }
