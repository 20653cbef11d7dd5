#pragma once
// FTP URLs on the command line (RFC 1738 3.2): ftp://[user[:password]@]host[:port]/path,
// the host an IPv6 address in brackets too (RFC 3986 3.2.2); and ftps:// for FTP in TLS
// from the first byte (implicit TLS, port 990).
#include <cstdint>
#include <string_view>

#include "netlib/text.h"

struct FtpUrl {
  Text user, password;  // percent-decoded
  bool hasUser = false, hasPassword = false;
  Text host;  // a name, a dotted quad or an IPv6 address in brackets ("[fd00::2]")
  uint16_t port = 21;  // 990 for ftps://
  bool implicitTls = false;  // ftps://
  // Percent-decoded, without the "/" that ends the host part: relative to the login
  // directory. Empty for the login directory itself.
  Text path;
  bool listing = false;  // the path ends in "/" or is empty: a listing, not a file
};

bool IsFtpUrl(std::string_view text);  // begins with "ftp://" or "ftps://", in any case
// False, with the reason, for a text that is no URL ferrix can use. Decoded parts never
// hold a control character: they go into command lines.
bool ParseFtpUrl(std::string_view text, FtpUrl& url, Text& reason);
