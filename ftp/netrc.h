#pragma once
// ~/.netrc: login names and passwords by host, in the format ftp(1) reads
// ("machine NAME login NAME password TEXT", "default ...", "account", "macdef").
#include <string_view>

#include "netlib/text.h"

struct NetrcEntry {
  Text login, password;
  bool hasLogin = false, hasPassword = false;
};

struct NetrcMatch {
  bool found = false;      // a machine of that name, or a default
  bool anyPassword = false;  // the file holds a password, for any machine
  NetrcEntry entry;
};

// The entry for host: the first "machine" of that name (in any case), else the
// "default" entry. Tokens are parted by blanks and line ends; a token in double quotes
// may hold them, a backslash takes the next character as it is.
NetrcMatch FindNetrcEntry(std::string_view text, std::string_view host);

// ~/.netrc's entry for host. A file that holds a password and that group or others
// may read is refused: `message` says so and nothing is found.
NetrcMatch LoadNetrc(std::string_view host, Text& message);
