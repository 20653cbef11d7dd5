#pragma once
// The Prospero reply text of an Archie query, one entry per match:
//   LINK L FILE x.tar INTERNET-D a.b.c ASCII ARCHIE/HOST/a.b.c/pub/x.tar
//   LINK-INFO ADDITIONAL SIZE ASCII 1234
//   LINK-INFO ADDITIONAL UNIX-MODES ASCII -rw-r--r--
//   LINK-INFO ADDITIONAL LAST-MODIFIED ASCII 19930512143000Z
// or one line "ERROR reason" for a request the server refuses.
#include <cstdint>
#include <string>
#include <string_view>

// The words a reader of the reply looks for.
constexpr std::string_view kLinkWord = "LINK";
constexpr std::string_view kLinkInfoWord = "LINK-INFO";
constexpr std::string_view kInternetHostWord = "INTERNET-D";
constexpr std::string_view kErrorWord = "ERROR";
constexpr std::string_view kSizeAttribute = "SIZE";
constexpr std::string_view kModesAttribute = "UNIX-MODES";
constexpr std::string_view kModifiedAttribute = "LAST-MODIFIED";
// A path that begins so names its host: ARCHIE/HOST/host/dir/name.
constexpr std::string_view kArchieHostPrefix = "ARCHIE/HOST/";

// One entry as the reply carries it.
struct LinkText {
  std::string_view host;
  std::string_view directory;  // "" at the top of the host, else "/dir..."
  std::string_view name;
  int64_t size = 0;
  std::string_view modes;     // "-rw-r--r--"
  std::string_view modified;  // YYYYMMDDhhmmssZ
};

// The entry's LINK line and its three LINK-INFO lines, appended to `text`.
void AppendLinkText(std::string& text, const LinkText& entry);

// "ERROR reason\n": the reply to a request the server refuses.
std::string ErrorReplyText(std::string_view reason);

// A word as the reply carries it: quoted with apostrophes (an apostrophe inside doubled) when
// it holds a space or an apostrophe or is empty, as it stands otherwise.
std::string QuoteWord(std::string_view word);
