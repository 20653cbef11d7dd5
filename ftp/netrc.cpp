/*
 * Finds the login data for a host in the user's .netrc. LoadNetrc locates and reads the file,
 * FindNetrcEntry walks its text once through Tokens and gathers the matching entry, and LoadNetrc
 * then decides from the file's mode whether the result may be used. A missing home directory or
 * file gives an empty match without a message.
 */
#include "ftp/netrc.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  // The next token; false at the end.
  bool Next(std::string& token) {
    token.clear();
    while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
    if (at_ >= text_.size()) return false;
    bool quoted = text_[at_] == '"';
    if (quoted) ++at_;
    while (at_ < text_.size()) {
      char c = text_[at_];
      if (quoted ? c == '"' : IsBlank(c)) break;
      if (c == '\\' && at_ + 1 < text_.size()) c = text_[++at_];
      token += c;
      ++at_;
    }
    if (quoted && at_ < text_.size()) ++at_;  // the closing quote
    return true;
  }

  // A macro definition runs to the first empty line.
  void SkipMacro() {
    std::size_t end = text_.find("\n\n", at_);
    at_ = end == std::string_view::npos ? text_.size() : end + 2;
  }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  std::string_view text_;
  std::size_t at_ = 0;
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// An unset or empty HOME falls back to the password database; "" means that neither names a
// directory.
std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  const passwd* user = getpwuid(getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

}  // namespace

NetrcMatch FindNetrcEntry(std::string_view text, std::string_view host) {
  NetrcMatch match;
  Tokens tokens(text);
  // Which entry the tokens now belong to: none yet, the wanted machine, another one.
  enum class In { Nothing, Wanted, Other } in = In::Nothing;
  bool done = false;
  std::string token, value;
  while (tokens.Next(token)) {
    if (token == "machine" || token == "default") {
      // The next "machine" or "default" ends the wanted entry. From then on done stays true, so a
      // second entry for the same host cannot replace the first.
      if (in == In::Wanted) done = true;
      bool wanted = false;
      if (token == "machine") {
        if (!tokens.Next(value)) break;
        wanted = SameIgnoringCase(value, host);
      } else {
        wanted = !match.found;  // the fallback, once no machine matched before it
      }
      in = wanted && !done ? In::Wanted : In::Other;
      if (in == In::Wanted) {
        match.found = true;
        match.entry = NetrcEntry();
      }
    } else if (token == "login" || token == "password" || token == "account") {
      if (!tokens.Next(value)) break;
      // Noted before the check for the wanted entry, so a password of another machine counts too.
      // For the same reason the loop reads on after the wanted entry has ended.
      if (token == "password") match.anyPassword = true;
      if (in != In::Wanted) continue;
      if (token == "login") {
        match.entry.login = CutText(value);
        match.entry.hasLogin = true;
      } else if (token == "password") {
        match.entry.password = CutText(value);
        match.entry.hasPassword = true;
      }
    } else if (token == "macdef") {
      tokens.Next(value);
      tokens.SkipMacro();
    }
  }
  return match;
}

NetrcMatch LoadNetrc(std::string_view host, Text& message) {
  message.clear();
  std::string home = HomeDirectory();
  if (home.empty()) return {};
  std::string path = home + "/.netrc";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  std::string text;
  // The mode is taken from the open descriptor, so it belongs to the very file that is read.
  // Anything but a regular file leaves the text empty.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char chunk[4096];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(got));
  }
  close(fd);
  NetrcMatch match = FindNetrcEntry(text, host);
  // Mode 0600 leaves no bits under this mask and passes; 0640 leaves 0040 and is refused. A file
  // without passwords is accepted in either mode.
  if (match.anyPassword && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    message = "Error: .netrc file is readable by others. Remove password or make file unreadable by others.";
    return {};
  }
  return match;
}
