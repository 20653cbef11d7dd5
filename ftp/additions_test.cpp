// The parsers and conversions behind ferrix's additions: URLs, ~/.netrc, line ends,
// long local names and the added command words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftp/command_table.h"
#include "ftp/ftp_url.h"
#include "ftp/long_names.h"
#include "ftp/netrc.h"
#include "ftp/text_lines.h"

namespace {

// Each row is one URL with the parts it must split into. Refused rows give only the text and
// false: the loop checks their reason and skips the parts, so the defaults below are never
// compared for them.
TEST(FtpUrls, PartsDecodedAndChecked) {
  struct Case {
    const char* text;
    bool ok;
    const char* user = nullptr;  // nullptr: none given
    // nullptr and "" differ here: "ann@host" carries no password, while "ann:@host" carries one
    // that is empty.
    const char* password = nullptr;
    const char* host = "";
    // Accepted rows without a port in the URL expect 21 for ftp and 990 for ftps. A written port
    // must lie within 1 to 65535, so 0, 65536, "21x" and an empty one after the colon are refused.
    uint16_t port = 0;
    const char* path = "";
    bool listing = false;
    bool tls = false;
  } cases[] = {
      {"ftp://127.0.0.1:2121/pub/alpha.txt", true, nullptr, nullptr, "127.0.0.1", 2121,
       "pub/alpha.txt", false},
      {"FTP://host/", true, nullptr, nullptr, "host", 21, "", true},
      {"ftp://host", true, nullptr, nullptr, "host", 21, "", true},
      {"ftp://host/pub/", true, nullptr, nullptr, "host", 21, "pub/", true},
      {"ftp://ann@host/f", true, "ann", nullptr, "host", 21, "f", false},
      {"ftp://ann:@host/f", true, "ann", "", "host", 21, "f", false},
      {"ftp://ann:p%40ss:w@host:21/f", true, "ann", "p@ss:w", "host", 21, "f", false},
      {"ftp://ann:a@b@host/f", true, "ann", "a@b", "host", 21, "f", false},  // the last @ ends it
      {"ftp://h/my%20file.txt", true, nullptr, nullptr, "h", 21, "my file.txt", false},
      {"ftp://h/a%2fb", true, nullptr, nullptr, "h", 21, "a/b", false},
      {"ftps://h/x", true, nullptr, nullptr, "h", 990, "x", false, true},
      {"FTPS://ann@h:2990/", true, "ann", nullptr, "h", 2990, "", true, true},
      {"ftps:/h/x", false},
      // Refused: a decoded line end would start a command of its own.
      {"ftp://h/x%0D%0Adele%20y", false},
      {"ftp://u%0a:p@h/x", false},
      {"ftp://h/x%2", false},
      {"ftp://h/x%zz", false},
      {"ftp://:2121/x", false},
      {"ftp://h:0/x", false},
      {"ftp://h:65536/x", false},
      {"ftp://h:21x/x", false},
      {"ftp://h:/x", false},
      {"ftp://@h/x", false},
      {"ftp://[::1]/x", true, nullptr, nullptr, "[::1]", 21, "x", false},
      {"ftp://a@[fd00::2]:2121/", true, "a", nullptr, "[fd00::2]", 2121, "", true},
      {"ftp://[::1", false},
      {"ftp://[::1]x/", false},
      {"ftp://[fe80::1%25lo]/x", false},
      {"ftp://[127.0.0.1]/x", false},
      {"ftp://[]/x", false},
      {"http://h/x", false},
      {"ftp:/h/x", false},
  };
  for (const Case& c : cases) {
    FtpUrl url;
    Text reason;
    // ASSERT rather than EXPECT: after a wrong verdict the parts mean nothing, so the test stops
    // here and the later rows do not run.
    ASSERT_EQ(ParseFtpUrl(c.text, url, reason), c.ok) << c.text << ": " << reason;
    if (!c.ok) {
      EXPECT_FALSE(reason.empty()) << c.text;
      continue;
    }
    // Presence is checked apart from the value, and the value only when one is expected, as a
    // string must not be compared with a null pointer.
    EXPECT_EQ(url.hasUser, c.user != nullptr) << c.text;
    if (c.user) {
      EXPECT_EQ(url.user, c.user) << c.text;
    }
    EXPECT_EQ(url.hasPassword, c.password != nullptr) << c.text;
    if (c.password) {
      EXPECT_EQ(url.password, c.password) << c.text;
    }
    // An IPv6 host keeps its brackets, so "[fd00::2]:2121" gives host "[fd00::2]" and port 2121.
    EXPECT_EQ(url.host, c.host) << c.text;
    EXPECT_EQ(url.port, c.port) << c.text;
    // The path comes without the slash after the host and with its escapes decoded: "/a%2fb" gives
    // "a/b".
    EXPECT_EQ(url.path, c.path) << c.text;
    EXPECT_EQ(url.listing, c.listing) << c.text;
    EXPECT_EQ(url.implicitTls, c.tls) << c.text;
  }
  // The scheme counts in any letter case, but both slashes are needed, so a plain host:port
  // argument is not taken for a URL.
  EXPECT_TRUE(IsFtpUrl("Ftp://x"));
  EXPECT_FALSE(IsFtpUrl("ftp:/"));
  EXPECT_FALSE(IsFtpUrl("127.0.0.1:21"));
}

TEST(Netrc, EntryForTheHost) {
  struct Case {
    const char* name;
    const char* text;
    const char* host;
    bool found;
    const char* login;     // nullptr: none
    const char* password;  // nullptr: none
    // Concerns the whole text, not just the entry found: OtherMachineNotTaken finds nothing yet
    // expects true, because another machine has a password. One inside a macro does not count, as
    // MacroSkipped shows.
    bool anyPassword;
  } cases[] = {
      {"OneLine", "machine h login ann password secret\n", "h", true, "ann", "secret", true},
      {"HostInAnyCase", "machine Files.Example login ann\n", "files.example", true, "ann",
       nullptr, false},
      {"SpreadOverLines", "machine h\n\tlogin ann\n\tpassword s\n", "h", true, "ann", "s", true},
      {"FirstMachineWins",
       "machine h login one password 1\nmachine h login two password 2\n", "h", true, "one",
       "1", true},
      {"OtherMachineNotTaken", "machine other login x password y\n", "h", false, nullptr,
       nullptr, true},
      {"DefaultWhenNoneMatches", "machine other login x\ndefault login anonymous password me@\n",
       "h", true, "anonymous", "me@", true},
      {"MachineBeforeDefault", "machine h login ann\ndefault login anonymous\n", "h", true,
       "ann", nullptr, false},
      {"QuotedPassword", "machine h login ann password \"two words\"\n", "h", true, "ann",
       "two words", true},
      {"BackslashEscapes", "machine h login ann password a\\\"b\\\\c\n", "h", true, "ann",
       "a\"b\\c", true},
      {"AccountSkipped", "machine h login ann account acct password p\n", "h", true, "ann", "p",
       true},
      // A macro's lines are no tokens: its "machine h" is text up to the empty line.
      {"MacroSkipped",
       "macdef init\nmachine h login evil password e\n\nmachine h login ann\n", "h", true,
       "ann", nullptr, false},
      {"CutShort", "machine h login", "h", true, nullptr, nullptr, false},
      {"Empty", "", "h", false, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    // The function takes the file's contents as text, so the rows need no file on disk.
    NetrcMatch m = FindNetrcEntry(c.text, c.host);
    EXPECT_EQ(m.found, c.found) << c.name;
    // CutShort is the edge here: the machine matches, but "login" has no word after it, so the
    // entry is found without a login.
    EXPECT_EQ(m.entry.hasLogin, c.login != nullptr) << c.name;
    if (c.login) {
      EXPECT_EQ(m.entry.login, c.login) << c.name;
    }
    EXPECT_EQ(m.entry.hasPassword, c.password != nullptr) << c.name;
    if (c.password) {
      EXPECT_EQ(m.entry.password, c.password) << c.name;
    }
    EXPECT_EQ(m.anyPassword, c.anyPassword) << c.name;
  }
}

TEST(TextLines, NetworkLineEndsBecomeLocalOnesAcrossPieces) {
  struct Case {
    std::vector<std::string> pieces;
    std::string local;
  } cases[] = {
      {{"a\r\nb\r\n"}, "a\nb\n"},
      {{"a\r", "\nb"}, "a\nb"},        // CR LF parted between two receives
      {{"a\r", "", "\n"}, "a\n"},
      {{"a\rb\r\r\n"}, "a\rb\r\n"},    // a CR of its own stays
      {{"end\r"}, "end\r"},            // a CR at the very end, given back by Finish
      {{"\n\n"}, "\n\n"},
      {{""}, ""},
  };
  for (const Case& c : cases) {
    // A fresh converter for each row, since it keeps a trailing CR from one piece to the next.
    // With "a\r" then "\nb" it cannot settle the CR until the LF arrives, even if an empty piece
    // comes between.
    NetworkToLocalText convert;
    std::string got;
    for (const std::string& piece : c.pieces) {
      const auto& out = convert.Convert(reinterpret_cast<const uint8_t*>(piece.data()),
                                        piece.size());
      got.append(out.begin(), out.end());
    }
    // A CR still held when the input ends had no LF after it, so it is ordinary text and must come
    // out here; without this step "end\r" would lose its last byte.
    const auto& rest = convert.Finish();
    got.append(rest.begin(), rest.end());
    EXPECT_EQ(got, c.local) << testing::PrintToString(c.pieces);
  }
  std::vector<uint8_t> out;
  // In this direction every LF gains a CR, whatever stands before it: "b\r\n" becomes "b\r\r\n".
  // The other direction drops just the CR next to the LF, so the text survives a round trip.
  std::string local = "a\nb\r\n\n";
  LocalToNetworkText(reinterpret_cast<const uint8_t*>(local.data()), local.size(), out);
  EXPECT_EQ(std::string(out.begin(), out.end()), "a\r\nb\r\r\n\r\n");
}

TEST(LongNames, KeptWholeYetSafe) {
  // With ".tar.gz" this makes 107 characters, far beyond what an 8.3 name holds.
  const std::string hundred(100, 'n');
  struct Case {
    const char* name;
    std::string given;
    std::string typed;   // LongLocalName: a name the user typed
    std::string listed;  // LongListedName: a name a server gave
  } cases[] = {
      {"Long", hundred + ".tar.gz", hundred + ".tar.gz", hundred + ".tar.gz"},
      {"SpacesAndDots", "my file.v1.2.txt", "my file.v1.2.txt", "my file.v1.2.txt"},
      {"Path", "sub/dir/f.txt", "sub/dir/f.txt", "f.txt"},
      {"Parent", "../up.txt", "../up.txt", "up.txt"},
      {"Absolute", "/etc/passwd", "/etc/passwd", "passwd"},
      {"Backslashes", "..\\..\\x.txt", "..\\..\\x.txt", "x.txt"},
      {"DotDotAlone", "a/..", "a/..", ""},
      {"DotAlone", ".", ".", ""},
      {"TrailingSlash", "dir/", "dir/", ""},
      {"ControlCharacter", "a\x1b[2Jb", "", ""},
      {"Delete", "a\x7f", "", ""},
      {"Empty", "", "", ""},
  };
  for (const Case& c : cases) {
    // A typed name keeps its directories, even "../", because the user chose them. Only control
    // characters, DEL included, turn it into an empty string.
    EXPECT_EQ(LongLocalName(c.given), c.typed) << c.name;
    // A server's name is cut to what follows the last slash or backslash, so it cannot point
    // outside the current directory. If "", "." or ".." is left, the result is empty.
    EXPECT_EQ(LongListedName(c.given), c.listed) << c.name;
  }
}

TEST(CommandWords, AddedWordsOnlyWithTheirSetting) {
  for (const char* word : {"binary", "bye", "passive", "reget", "size"}) {
    // 0 means no such command: without the flag the added words stay unknown.
    EXPECT_EQ(LookupCommand(word), 0) << word;
    uint16_t n = LookupCommand(word, true);
    EXPECT_GT(n, 34) << word;  // after the classic words
    // Number and word must map back to each other under the same flag; without it the same number
    // gives an empty word.
    EXPECT_EQ(NthCommandWord(n, true), word);
    EXPECT_EQ(NthCommandWord(n), "");
  }
  // Switching the words on must not renumber the classic ones.
  EXPECT_EQ(LookupCommand("get", true), LookupCommand("get"));
  EXPECT_EQ(LookupCommand("BYE", true), 0);  // the loop gives small letters
}

}  // namespace
