#pragma once
// The Prospero reply text of an Archie query, one entry per match:
//   LINK L FILE x.tar INTERNET-D a.b.c ASCII ARCHIE/HOST/a.b.c/pub/x.tar
//   LINK-INFO ADDITIONAL SIZE ASCII 1234
//   LINK-INFO ADDITIONAL UNIX-MODES ASCII -rw-r--r--
//   LINK-INFO ADDITIONAL LAST-MODIFIED ASCII 19930512143000Z
// and its cutting into datagram texts.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "wellhead/name_index.h"

void AppendLinkEntry(std::string& text, const MatchHit& hit);

// "ERROR reason\n": the reply to a request the server refuses.
std::string ErrorReplyText(std::string_view reason);

// A word as the reply carries it: quoted with apostrophes (an apostrophe inside doubled) when
// it holds a space or an apostrophe or is empty, as it stands otherwise.
std::string QuoteWord(std::string_view word);

// Cuts the text into pieces of at most `firstLimit` bytes for the first and `limit` for the
// others, after line feeds: a line never spans two pieces unless it is longer than `limit`.
// The first piece is empty when the first line does not fit `firstLimit`. Always at least one
// piece (an empty reply is one empty piece).
std::vector<std::string> SplitReplyText(std::string_view text, std::size_t firstLimit,
                                        std::size_t limit);
