/*
 * Splits an FTP address into its parts and builds from them the name a site's entries are stored
 * under. Parsing cuts the raw text at its separators first and decodes escapes afterwards, except
 * that the path is decoded whole and then cut. On failure the output may be half filled, so
 * callers must check the result before using it.
 */
#include "wellhead/site_url.h"

#include "wellhead/file_entry.h"
#include "wellhead/indexer.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Decode(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: "%41" gives "A", while a text ending in "%4" is refused.
    if (i + 2 >= text.size()) return false;
    int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += char(hi * 16 + lo);
    i += 2;
  }
  return true;
}

}  // namespace

bool ParseSiteUrl(std::string_view text, SiteUrl& url, std::string& error) {
  url = SiteUrl{};
  // Set up front as the message for the plain false returns below; success clears it.
  error = "not an ftp:// or ftps:// address: " + std::string(text);
  std::string_view rest;
  if (text.substr(0, 6) == "ftp://") {
    rest = text.substr(6);
  } else if (text.substr(0, 7) == "ftps://") {
    rest = text.substr(7);
    url.tls = true;
  } else {
    return false;
  }
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  // The last "@" ends the user part, so an unescaped one in a password stays in the password.
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
    std::size_t colon = userinfo.find(':');
    if (!Decode(userinfo.substr(0, colon), url.user) || url.user.empty()) return false;
    if (colon != std::string_view::npos) {
      url.hasPassword = true;
      if (!Decode(userinfo.substr(colon + 1), url.password)) return false;
    }
  }
  std::size_t colon = authority.rfind(':');
  url.host = std::string(authority.substr(0, colon));
  if (colon != std::string_view::npos) {
    std::string_view port = authority.substr(colon + 1);
    // Five digits at most keep stoul from overflowing; 99999 still gets through to the range
    // check.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    unsigned long n = std::stoul(std::string(port));
    if (n == 0 || n > 65535) return false;
    url.port = uint16_t(n);
  }
  if (!IsValidHostName(url.host)) {
    error = "not a host name the index can carry: " + url.host;
    return false;
  }
  std::string decoded;
  if (!Decode(path, decoded)) return false;
  // The path's components, each one a name a directory can have.
  std::size_t start = 0;
  while (start < decoded.size()) {
    std::size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    std::string_view part = std::string_view(decoded).substr(start, end - start);
    // Empty components are dropped, so "//pub//gnu/" becomes "/pub/gnu". An escaped slash already
    // separates here: "/a%2Fb" gives "/a/b".
    if (!part.empty()) {
      if (!IsIndexableName(part)) {
        error = "not a path the index can carry: " + decoded;
        return false;
      }
      url.path += '/';
      url.path += part;
    }
    start = end + 1;
  }
  // Checked after decoding, since "%0A" would put a line end into a login. The cast lets bytes
  // above 127 pass where char is signed.
  for (char c : url.user + url.password) {
    if (static_cast<unsigned char>(c) < 32) return false;
  }
  error.clear();
  return true;
}

std::string SiteOrigin(const SiteUrl& url) {
  std::string origin = url.tls ? "ftps://" : "ftp://";
  origin += url.host;
  if (url.port != 21) origin += ":" + std::to_string(url.port);
  return origin + (url.path.empty() ? "/" : url.path);
}
