// The DOS path helpers on arbitrary names: the host form has no "\" and no drive, a full
// path is absolute with no "." or ".." left in it, and a split path joins up again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/dos/paths.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Paths are short texts; a NUL would end them before the system saw the rest.
  std::string path(reinterpret_cast<const char*>(data), std::min<size_t>(size, 255));
  if (path.find('\0') != std::string::npos) return 0;

  std::string host = dos::ToHostPath(path);
  Check(host.find('\\') == std::string::npos && host.size() <= path.size());

  std::string full = dos::FExpand(path);
  Check(!full.empty() && full[0] == '/');
  for (const char* part : {"/./", "/../", "//"}) Check(full.find(part) == std::string::npos);
  Check(!full.ends_with("/.") && !full.ends_with("/.."));

  std::string dir, name, ext;
  dos::FSplit(path, dir, name, ext);
  Check(dir + name + ext == path);
  Check(dir.empty() || dir.back() == '/' || dir.back() == '\\');
  Check(name.find_first_of("/\\") == std::string::npos);
  Check(ext.empty() || (ext[0] == '.' && ext.find_first_of("/\\") == std::string::npos));

  // Looks up the entries named (reading directories only).
  dos::FindHostPath(path);
  return 0;
}
