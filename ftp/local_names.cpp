/*
 * Turns names into ones fit for local files, by cutting them to 8.3 form or keeping only the last
 * component.
 */
#include "ftp/local_names.h"

#include <cstdio>

#include "platform/dos/find.h"

Text LocalDosName(const Text& name, bool unique) {
  Text prefix;
  Text rest = name;
  char separator = rest.find('\\') != Text::npos ? '\\' : '/';
  for (std::size_t at = rest.find(separator); at != Text::npos; at = rest.find(separator)) {
    prefix += rest.substr(0, at + 1);
    rest.erase(0, at + 1);
  }
  std::size_t lastDot = rest.rfind('.');
  Text base, ext;
  int dots = 0;
  if (lastDot == Text::npos) {
    base = rest;
  } else {
    for (char c : rest.substr(0, lastDot)) {
      if (c == '.')
        ++dots;
      else
        base += c;
    }
    ++dots;
    ext = rest.substr(lastDot + 1);
  }
  // Moving earlier dots out of the base counts as a change too: "archive.tar.gz" has base
  // "archivetar", cut to "archivet", and gives "archivet.gz".
  bool changed = dots > 1 || base.size() > 8 || ext.size() > 3;
  base = base.substr(0, 8);
  ext = ext.substr(0, 3);
  Text result = prefix + base + (ext.empty() ? "" : "." + ext);
  if (!changed || !unique) return result;
  // A shortened name is made unique: .001, .002, ... up to .999.
  for (int i = 1; dos::Exists(result); ++i) {
    if (i > 999) return "";
    char number[12];
    std::snprintf(number, sizeof number, "%03d", i);
    result = prefix + base + "." + number;
  }
  return result;
}

Text LastPathComponent(const Text& name) {
  std::size_t at = name.find_last_of("/\\");
  return at == Text::npos ? name : name.substr(at + 1);
}

Text ListedLocalName(const Text& name) {
  Text last = LastPathComponent(name);
  // "." and ".." name folders, so they count as no file name.
  return last == "." || last == ".." ? Text() : last;
}

bool HoldsControl(const Text& name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
  return false;
}
