#include "archie/archie_query.h"

#include "archie/archie_reply_reader.h"

void BuildArchieRequest(ArdpTransaction& transaction, const Text& target, bool exact) {
  Text matchType = exact ? "=" : "R";
  transaction.AppendRequestLine("VERSION 1\n");
  transaction.AppendRequestLine("AUTHENTICATOR UNAUTHENTICATED nobody\n");
  transaction.AppendRequestLine(CutText("DIRECTORY ASCII ARCHIE/MATCH(" + IntToText(kMaxHits) +
                                        "," + IntToText(kMatchOffset) + "," + matchType + ")/" +
                                        target + "\n"));
  transaction.AppendRequestLine("LIST ATTRIBUTES COMPONENTS\n");
}

void ListReply(ArdpTransaction& transaction, TextViewModel& view, const Text& suffix,
               OutputFormat format) {
  view.Clear();
  RewindReply(transaction);
  while (!AtReplyEnd(transaction.replies)) {
    LinkRecord record = ParseLinkRecord(transaction, suffix);
    // The line end is never cut off, so a 255-character entry cannot run into the next one.
    view.WriteText(FormatLinkRecord(transaction, record, format) + "\r\n");
  }
}
