#include "archie/reply_listing.h"

#include "archie/archie_reply_reader.h"

uint32_t ListReply(ArdpTransaction& transaction, TextViewModel& view, const Text& suffix,
                   OutputFormat format, bool wholeErrors) {
  view.Clear();
  PacketList& replies = transaction.replies;
  ListingState listing;
  RewindReply(replies, listing);
  while (!AtReplyEnd(replies)) {
    LinkRecord record = ParseLinkRecord(replies, listing, suffix, wholeErrors);
    // The line end is never cut off, so a 255-character entry cannot run into the next one.
    view.WriteText(FormatLinkRecord(listing, record, format) + "\r\n");
  }
  return listing.linksRead;
}
