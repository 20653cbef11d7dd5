#pragma once
// ferrix's additions to the classic client, each switched on by a setting of its own
// or, all at once, by "modern". With none of them the client behaves as it always has.
struct FtpAdditions {
  bool binary = false;     // "binary": the wanted type starts as image
  bool textlines = false;  // "textlines": ASCII type converts CR LF <-> LF
  bool longnames = false;  // "longnames": local names as given, not 8.3
  bool netrc = false;      // "netrc": login name and password from ~/.netrc
  bool edit = false;       // "edit": history and completion at the prompt
  bool words = false;      // "words": binary, bye, passive, reget and size
  bool loginCode = false;  // "logincode": a refused login ends with its own exit code
  bool tls = false;        // "tls": AUTH TLS, protected data connections
};

FtpAdditions LoadFtpAdditions();
