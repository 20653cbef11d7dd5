// ~/.netrc texts and ftp:// URLs as ferrix reads them: the first line is the host to
// look up (and a URL), the rest the netrc text. A URL that parses names a host and holds
// no control character in any decoded part (they go into command lines); a netrc entry
// found is no longer than a short text.
#include <cstdint>
#include <string>
#include <string_view>

#include "ftp/ftp_url.h"
#include "ftp/netrc.h"
#include "tests/fuzz/check.h"

namespace {

bool Clean(const Text& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return text.size() <= kMaxTextLength;
}

void CheckUrl(std::string_view text) {
  FtpUrl url;
  Text reason;
  if (!ParseFtpUrl(text, url, reason)) {
    FuzzCheck(!reason.empty());
    return;
  }
  FuzzCheck(IsFtpUrl(text));
  FuzzCheck(url.implicitTls == (text.size() > 4 && (text[3] | 0x20) == 's'));
  // A name, or an IPv6 address in brackets, which alone holds ":".
  bool literal = !url.host.empty() && url.host.front() == '[' && url.host.back() == ']' &&
                 url.host.find_first_of("/@ %") == Text::npos;
  FuzzCheck(literal || (!url.host.empty() && url.host.find_first_of(":/@[] ") == Text::npos));
  FuzzCheck(url.port != 0);
  FuzzCheck(Clean(url.user) && Clean(url.password) && Clean(url.path));
  FuzzCheck(url.hasUser || url.user.empty());
  FuzzCheck(url.hasPassword <= url.hasUser);
  FuzzCheck(url.listing == (url.path.empty() || url.path.back() == '/'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t lf = input.find('\n');
  std::string_view host = input.substr(0, lf);
  std::string_view netrc = lf == std::string_view::npos ? "" : input.substr(lf + 1);
  CheckUrl(host);
  CheckUrl("ftp://" + std::string(host));
  CheckUrl("ftps://" + std::string(host));
  NetrcMatch match = FindNetrcEntry(netrc, host);
  FuzzCheck(match.entry.login.size() <= kMaxTextLength);
  FuzzCheck(match.entry.password.size() <= kMaxTextLength);
  FuzzCheck(!match.entry.hasPassword || match.anyPassword);
  FuzzCheck(match.found || (!match.entry.hasLogin && !match.entry.hasPassword));
  return 0;
}
