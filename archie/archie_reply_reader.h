#pragma once
// Reading the reply datagrams as one stream of tokens, packet after packet,
// each packet's header skipped.
#include "archie/archie_link_record.h"
#include "archie/ardp_packet_list.h"
#include "netlib/text.h"

// Cursor to the first reply packet; clears the listing state and reads today's date.
void RewindReply(PacketList& replies, ListingState& listing);

// Moves the cursor to the next unread byte; true when there is none.
bool AtReplyEnd(PacketList& replies);

// The next token: a quoted text ('a b'), one control byte ("\n", NUL, ...), or a
// word ending at NUL, line feed, space or the packet's end. A NUL right after a
// token ends the packet. Tokens never span packets and are cut at 255 bytes.
// The empty text at the end of the reply, and where only spaces are left in a packet.
Text NextToken(PacketList& replies);

// After a token: the bytes from the cursor to the end of its line (line feed or NUL, not
// included, or the packet's end), as they are, cut at 255; the cursor moves past the
// line feed.
Text RestOfLine(PacketList& replies);
