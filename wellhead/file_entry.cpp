/*
 * Checks a name byte by byte as unsigned, so bytes above 127 pass.
 */
#include "wellhead/file_entry.h"

bool IsIndexableName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 32 || c == 127 || c == '/') return false;
  }
  return true;
}
