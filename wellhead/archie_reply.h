#pragma once
// The server's reply text (protocol/prospero_reply.h) from the index's matches, and its
// cutting into datagram texts.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/prospero_reply.h"
#include "wellhead/name_index.h"

void AppendLinkEntry(std::string& text, const MatchHit& hit);

// Cuts the text into pieces of at most `firstLimit` bytes for the first and `limit` for the
// others, after line feeds: a line never spans two pieces unless it is longer than `limit`.
// The first piece is empty when the first line does not fit `firstLimit`. Always at least one
// piece (an empty reply is one empty piece).
std::vector<std::string> SplitReplyText(std::string_view text, std::size_t firstLimit,
                                        std::size_t limit);
