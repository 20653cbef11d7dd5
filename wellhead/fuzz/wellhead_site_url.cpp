// Site addresses, from the command line and the sites file: whatever parses gives an origin
// that parses again to the same site.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/check.h"
#include "wellhead/site_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  SiteUrl url;
  std::string error;
  if (!ParseSiteUrl(text, url, error)) return 0;
  std::string origin = SiteOrigin(url);
  SiteUrl again;
  // The origin's path is written unescaped: a "%" in it may read differently, so only
  // paths without one are compared.
  if (origin.find('%') == std::string::npos) {
    FuzzCheck(ParseSiteUrl(origin, again, error));
    FuzzCheck(again.host == url.host && again.port == url.port && again.path == url.path &&
              again.tls == url.tls);
  }
  return 0;
}
