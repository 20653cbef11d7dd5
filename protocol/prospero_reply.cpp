/*
 * Builds the reply's text, quoting the entry's name and path where they need it, while the host
 * and the attribute values go in as given.
 */
#include "protocol/prospero_reply.h"

std::string QuoteWord(std::string_view word) {
  if (!word.empty() && word.find_first_of(" '") == std::string_view::npos) return std::string(word);
  // The word it's becomes 'it''s', and an empty word becomes '', so it still holds its place in
  // the line.
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  quoted += '\'';
  return quoted;
}

void AppendLinkText(std::string& text, const LinkText& entry) {
  // The path is joined first and quoted as a whole, so an apostrophe in the name is doubled just
  // once.
  std::string path(kArchieHostPrefix);
  path.append(entry.host).append(entry.directory).append("/").append(entry.name);
  text.append(kLinkWord).append(" L FILE ");
  text += QuoteWord(entry.name);
  text.append(" ").append(kInternetHostWord).append(" ");
  text += entry.host;
  text += " ASCII ";
  text += QuoteWord(path);
  auto attribute = [&](std::string_view name, std::string_view value) {
    text.append("\n").append(kLinkInfoWord).append(" ADDITIONAL ").append(name);
    text.append(" ASCII ").append(value);
  };
  attribute(kSizeAttribute, std::to_string(entry.size));
  attribute(kModesAttribute, entry.modes);
  attribute(kModifiedAttribute, entry.modified);
  text += '\n';
}

std::string ErrorReplyText(std::string_view reason) {
  return std::string(kErrorWord) + " " + std::string(reason) + "\n";
}
