#include "archie/archie_query.h"

#include "archie/archie_reply_reader.h"
#include "protocol/prospero_request.h"

void BuildArchieRequest(ArdpTransaction& transaction, const Text& target, bool exact,
                        uint16_t maxHits) {
  ArchieQuery query{maxHits, kMatchOffset, exact ? MatchType::Exact : MatchType::Regex, target};
  for (Text line : ArchieRequestLines(query)) {
    // A short text, cut in the target so that it keeps its line feed: a target cut with it
    // would run into the next line and search for a pattern nobody typed.
    line.pop_back();
    transaction.AppendRequestLine(line.substr(0, kMaxTextLength - 1) + "\n");
  }
}

uint32_t ListReply(ArdpTransaction& transaction, TextViewModel& view, const Text& suffix,
                   OutputFormat format, bool wholeErrors) {
  view.Clear();
  RewindReply(transaction);
  while (!AtReplyEnd(transaction.replies)) {
    LinkRecord record = ParseLinkRecord(transaction, suffix, wholeErrors);
    // The line end is never cut off, so a 255-character entry cannot run into the next one.
    view.WriteText(FormatLinkRecord(transaction, record, format) + "\r\n");
  }
  return transaction.linksRead;
}
