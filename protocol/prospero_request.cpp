/*
 * Parses and builds the text of a query request. The parser takes one line at a time, strips its
 * CR, rejects control characters, splits it into words and lets three flags hold the order:
 * VERSION first, then DIRECTORY, then LIST, with AUTHENTICATOR optional and accepted only between
 * VERSION and DIRECTORY. The first fault ends the parse with a reason, and ok is set only once the
 * three required commands were seen. The builder writes its lines in the same order.
 */
#include "protocol/prospero_request.h"

#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    std::size_t begin = pos;
    while (pos < line.size() && !IsBlank(line[pos])) ++pos;
    if (pos > begin) words.push_back(line.substr(begin, pos - begin));
  }
  return words;
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool ReadNumber(std::string_view s, uint32_t& value) {
  // Nine digits reach at most 999999999, which fits uint32_t, so the sum below cannot overflow. A
  // tenth digit is refused, even when it is a leading zero.
  if (s.empty() || s.size() > 9) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + uint32_t(c - '0');
  }
  return true;
}

// Starts from a fresh result, so a query half filled by ReadMatch is not handed out with the
// error.
ParsedRequest Refuse(std::string error) {
  ParsedRequest r;
  r.error = std::move(error);
  return r;
}

// "ARCHIE/MATCH(max,offset,type)/target", the rest of the DIRECTORY line.
bool ReadMatch(std::string_view s, ArchieQuery& query, std::string& error) {
  constexpr std::string_view kPrefix = "ARCHIE/MATCH(";
  if (s.substr(0, kPrefix.size()) != kPrefix) {
    error = "not an ARCHIE/MATCH directory";
    return false;
  }
  s.remove_prefix(kPrefix.size());
  // The first ")/" ends the arguments, so the target itself may contain that pair.
  std::size_t close = s.find(")/");
  if (close == std::string_view::npos) {
    error = "bad MATCH arguments";
    return false;
  }
  std::string_view args = s.substr(0, close);
  std::size_t c1 = args.find(','), c2 = c1 == std::string_view::npos ? c1 : args.find(',', c1 + 1);
  // For "100,0,R" c1 is 3, c2 is 5 and the size is 7: 7 - 5 = 2 leaves exactly one character for
  // the type. With a comma missing, the first test ends the condition before c1 + 1 is used.
  if (c2 == std::string_view::npos || !ReadNumber(args.substr(0, c1), query.maxHits) ||
      !ReadNumber(args.substr(c1 + 1, c2 - c1 - 1), query.offset) || args.size() - c2 != 2) {
    error = "bad MATCH arguments";
    return false;
  }
  if (!ReadMatchType(args[c2 + 1], query.type)) {
    error = "unknown match type";
    return false;
  }
  std::string_view target = s.substr(close + 2);
  if (target.empty()) {
    error = "empty target";
    return false;
  }
  if (target.size() > kMaxTargetBytes) {
    error = "target too long";
    return false;
  }
  query.target = target;
  return true;
}

}  // namespace

ParsedRequest ParseArchieRequest(std::string_view text) {
  ParsedRequest result;
  bool version = false, directory = false, list = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // After a last line without a line feed, pos becomes size + 1, which ends the loop.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // As unsigned char, bytes from 128 up do not turn negative and get refused as control
    // characters.
    for (unsigned char c : line) {
      if ((c < 32 && c != '\t') || c == 127) return Refuse("control character in request");
    }
    std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    std::string_view command = words[0];
    if (!version) {
      if (!SameWord(command, "VERSION")) return Refuse("request does not start with VERSION");
      if (words.size() < 2 || words[1] != "1") return Refuse("unsupported version");
      version = true;
    } else if (SameWord(command, "AUTHENTICATOR")) {
      if (directory) return Refuse("AUTHENTICATOR after DIRECTORY");
    } else if (SameWord(command, "DIRECTORY")) {
      if (directory) return Refuse("more than one DIRECTORY");
      if (words.size() < 3 || !SameWord(words[1], "ASCII")) return Refuse("bad DIRECTORY line");
      // The target is the rest of the line as sent, spaces included.
      std::string_view rest = line.substr(std::size_t(words[2].data() - line.data()));
      std::string error;
      if (!ReadMatch(rest, result.query, error)) return Refuse(error);
      directory = true;
    } else if (SameWord(command, "LIST")) {
      if (!directory) return Refuse("LIST before DIRECTORY");
      if (list) return Refuse("more than one LIST");
      list = true;
    } else {
      // A second VERSION also lands here. The word is cut to 32 characters to bound the error
      // text.
      return Refuse("unknown command " + std::string(command.substr(0, 32)));
    }
  }
  if (!version) return Refuse("empty request");
  if (!directory) return Refuse("no DIRECTORY line");
  if (!list) return Refuse("no LIST line");
  result.ok = true;
  return result;
}

std::array<std::string, 4> ArchieRequestLines(const ArchieQuery& query) {
  return {"VERSION 1\n", "AUTHENTICATOR UNAUTHENTICATED nobody\n",
          "DIRECTORY ASCII ARCHIE/MATCH(" + std::to_string(query.maxHits) + "," +
              std::to_string(query.offset) + "," + MatchTypeCode(query.type) + ")/" +
              query.target + "\n",
          "LIST ATTRIBUTES COMPONENTS\n"};
}

std::string ArchieRequestText(const ArchieQuery& query) {
  std::string text;
  for (const std::string& line : ArchieRequestLines(query)) text += line;
  return text;
}
