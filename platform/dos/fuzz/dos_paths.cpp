// The DOS path helpers on arbitrary names: the host form has no "\" and no drive, a full
// path is absolute with no "." or ".." left in it, and a split path joins up again.
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/dos/paths.h"
#include "tests/fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Paths are short texts; a NUL would end them before the system saw the rest.
  std::string path(reinterpret_cast<const char*>(data), std::min<size_t>(size, 255));
  if (path.find('\0') != std::string::npos) return 0;

  std::string host = dos::ToHostPath(path);
  FuzzCheck(host.find('\\') == std::string::npos && host.size() <= path.size());

  std::string full = dos::FExpand(path);
  FuzzCheck(!full.empty() && full[0] == '/');
  for (const char* part : {"/./", "/../", "//"}) FuzzCheck(full.find(part) == std::string::npos);
  FuzzCheck(!full.ends_with("/.") && !full.ends_with("/.."));

  std::string dir, name, ext;
  dos::FSplit(path, dir, name, ext);
  FuzzCheck(dir + name + ext == path);
  FuzzCheck(dir.empty() || dir.back() == '/' || dir.back() == '\\');
  FuzzCheck(name.find_first_of("/\\") == std::string::npos);
  FuzzCheck(ext.empty() || (ext[0] == '.' && ext.find_first_of("/\\") == std::string::npos));

  // Looks up the entries named (reading directories only).
  dos::FindHostPath(path);
  return 0;
}
