/*
 * Builds the text of a reply and cuts it to datagram size. AppendLinkEntry adds four lines per
 * match, and ErrorReplyText gives the one line of a refusal. SplitReplyText then cuts either kind
 * at line feeds.
 */
#include "wellhead/archie_reply.h"

#include "wellhead/civil_time.h"
#include "wellhead/unix_mode.h"

std::string QuoteWord(std::string_view word) {
  if (!word.empty() && word.find_first_of(" '") == std::string_view::npos) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    // For example, it's becomes 'it''s'.
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  quoted += '\'';
  return quoted;
}

void AppendLinkEntry(std::string& text, const MatchHit& hit) {
  std::string path = "ARCHIE/HOST/";
  // The directory brings its own leading slash: a.b.c, /pub and x.tar give
  // ARCHIE/HOST/a.b.c/pub/x.tar.
  path.append(hit.host).append(hit.directory).append("/").append(hit.name);
  text += "LINK L FILE ";
  text += QuoteWord(hit.name);
  text += " INTERNET-D ";
  text += hit.host;
  text += " ASCII ";
  text += QuoteWord(path);
  text += "\nLINK-INFO ADDITIONAL SIZE ASCII ";
  text += std::to_string(hit.entry->size);
  text += "\nLINK-INFO ADDITIONAL UNIX-MODES ASCII ";
  text += ModeText(hit.entry->mode);
  text += "\nLINK-INFO ADDITIONAL LAST-MODIFIED ASCII ";
  text += ArchieTimeText(hit.entry->modified);
  text += '\n';
}

std::string ErrorReplyText(std::string_view reason) {
  return "ERROR " + std::string(reason) + "\n";
}

std::vector<std::string> SplitReplyText(std::string_view text, std::size_t firstLimit,
                                        std::size_t limit) {
  std::vector<std::string> pieces(1);
  std::size_t room = firstLimit;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(pos, end - pos);
    pos = end;
    while (!line.empty()) {
      std::string& current = pieces.back();
      // A piece never outgrows its room, so the subtraction cannot wrap.
      if (line.size() <= room - current.size()) {
        current.append(line);
        break;
      }
      // Only an empty piece after the first takes part of a line. With limits 4 and 10, a single
      // line of 25 bytes gives pieces of 0, 10, 10 and 5 bytes.
      bool fresh = current.empty() && pieces.size() > 1;
      if (fresh) {  // a line longer than a whole piece: cut it
        current.append(line.substr(0, room));
        line.remove_prefix(room);
      }
      pieces.emplace_back();
      room = limit;
    }
  }
  return pieces;
}
