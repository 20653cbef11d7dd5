/*
 * Turns index matches into reply text and cuts such text, at line feeds where it can, into pieces
 * sized by the caller.
 */
#include "wellhead/archie_reply.h"

#include "wellhead/civil_time.h"
#include "wellhead/unix_mode.h"

void AppendLinkEntry(std::string& text, const MatchHit& hit) {
  AppendLinkText(text, {hit.host, hit.directory, hit.name, hit.entry->size,
                        ModeText(hit.entry->mode), ArchieTimeText(hit.entry->modified)});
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
      // A piece never outgrows room, so the unsigned subtraction cannot wrap.
      if (line.size() <= room - current.size()) {
        current.append(line);
        break;
      }
      // The first piece is never cut into: with limits 5 and 10, a 23-byte line gives pieces of 0,
      // 10, 10 and 3 bytes. The loop ends only if limit is above 0.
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
