#pragma once
// The sites `wellhead harvest` reads: ftp://[user[:password]@]host[:port][/path] and the same
// with ftps:// (TLS asked for with AUTH TLS, RFC 4217, on the same port).
#include <cstdint>
#include <string>
#include <string_view>

struct SiteUrl {
  bool tls = false;
  std::string user;      // empty: anonymous
  std::string password;
  bool hasPassword = false;
  std::string host;      // as the index names it
  uint16_t port = 21;
  std::string path;      // "" for the top of the site, else "/pub/gnu" (no trailing "/")
};

// Percent escapes in the user, password and path are decoded; a path holding "." or ".."
// components, control characters, or a host the index cannot name is refused.
bool ParseSiteUrl(std::string_view text, SiteUrl& url, std::string& error);

// The source the entries are stored under: "ftp://host/path", the port when not 21, never
// the user or password.
std::string SiteOrigin(const SiteUrl& url);
