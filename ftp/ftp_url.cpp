#include "ftp/ftp_url.h"

#include <cctype>

#include "netlib/net_address.h"
#include "netlib/text.h"

namespace {

constexpr std::string_view kScheme = "ftp://", kTlsScheme = "ftps://";
constexpr uint16_t kTlsPort = 990;

// Only the text is lowercased, so the scheme passed in must be lowercase already.
bool HasScheme(std::string_view text, std::string_view scheme) {
  if (text.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != scheme[i]) return false;
  return true;
}

// %XX escapes decoded; false for a broken escape or a control character.
bool Decode(std::string_view in, Text& out, Text& reason) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == '%') {
      // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, "A", while "%4" at the
      // end is refused.
      int high = i + 2 < in.size() ? HexDigit(in[i + 1]) : -1;
      int low = i + 2 < in.size() ? HexDigit(in[i + 2]) : -1;
      if (high < 0 || low < 0) {
        reason = "a broken %-escape";
        return false;
      }
      c = static_cast<unsigned char>(high * 16 + low);
      i += 2;
    }
    // Tested after decoding, so "%0D" is refused just like a raw carriage return; bytes from 128
    // up pass.
    if (c < 32 || c == 127) {
      reason = "a control character";
      return false;
    }
    out += char(c);
  }
  if (out.size() > kMaxTextLength) {
    reason = "a part too long";
    return false;
  }
  return true;
}

bool ValidHost(std::string_view host) {
  if (host.empty() || host.size() > kMaxTextLength) return false;
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_')
      return false;
  return true;
}

}  // namespace

bool IsFtpUrl(std::string_view text) { return HasScheme(text, kScheme) || HasScheme(text, kTlsScheme); }

bool ParseFtpUrl(std::string_view text, FtpUrl& url, Text& reason) {
  url = FtpUrl();
  if (!IsFtpUrl(text)) {
    reason = "not an ftp:// or ftps:// URL";
    return false;
  }
  url.implicitTls = HasScheme(text, kTlsScheme);
  if (url.implicitTls) url.port = kTlsPort;
  std::string_view rest = text.substr(url.implicitTls ? kTlsScheme.size() : kScheme.size());
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  // Only the first slash is dropped: "host//etc" gives the path "/etc", "host/etc" gives "etc".
  std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
  // The last "@" ends the user part: a password may hold one unescaped.
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view login = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    // The first colon splits, so "a:b:c" is user "a" with password "b:c".
    std::size_t colon = login.find(':');
    if (!Decode(login.substr(0, colon), url.user, reason)) return false;
    url.hasUser = true;
    if (colon != std::string_view::npos) {
      if (!Decode(login.substr(colon + 1), url.password, reason)) return false;
      url.hasPassword = true;
    }
    if (url.user.empty()) {
      reason = "an empty user name";
      return false;
    }
  }
  // An IPv6 address in brackets (RFC 3986 3.2.2), kept with them: a port may follow.
  std::size_t hostEnd = 0;
  if (!authority.empty() && authority[0] == '[') {
    std::size_t close = authority.find(']');
    Ipv6Bytes literal;
    if (close == std::string_view::npos ||
        !ParseIpv6Literal(Text(authority.substr(0, close)), 1, close, literal)) {
      reason = "no valid IPv6 address";
      return false;
    }
    hostEnd = close + 1;
    if (hostEnd < authority.size() && authority[hostEnd] != ':') {
      reason = "no valid host name";
      return false;
    }
  }
  // Searching from behind the bracket skips the address's own colons: in "[fd00::2]:2121" hostEnd
  // is 9, and the colon found there starts the port.
  std::size_t colon = authority.find(':', hostEnd);
  std::string_view host = authority.substr(0, colon);
  if (hostEnd == 0 && !ValidHost(host)) {
    reason = "no valid host name";
    return false;
  }
  url.host = Text(host);
  if (colon != std::string_view::npos) {
    std::string_view port = authority.substr(colon + 1);
    uint32_t value = 0;
    for (char c : port) {
      // Stopping once the value exceeds 65535 keeps it from overflowing on long digit strings; the
      // range test below then refuses it.
      if (!std::isdigit(static_cast<unsigned char>(c)) || value > 65535) break;
      value = value * 10 + uint32_t(c - '0');
    }
    bool digits = !port.empty() && port.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits || value == 0 || value > 65535) {
      reason = "no valid port";
      return false;
    }
    url.port = uint16_t(value);
  }
  if (!Decode(path, url.path, reason)) return false;
  if (url.path.size() > kMaxTextLength - 5) {  // the room "retr " leaves in a command line
    reason = "a path too long";
    return false;
  }
  // Judged on the decoded path, so "dir%2F" is a listing as well as "dir/".
  url.listing = url.path.empty() || url.path.back() == '/';
  return true;
}
