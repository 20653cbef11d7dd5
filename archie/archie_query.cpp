#include "archie/archie_query.h"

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
