#pragma once
// The Archie side of a search: the Prospero request text, and the listing of a
// complete reply in the text view.
#include <cstdint>

#include "archie/archie_link_record.h"
#include "archie/ardp_transaction.h"
#include "archie/textview/textview_model.h"
#include "netlib/text.h"

constexpr uint16_t kMaxHits = 100;    // most matches the server returns
constexpr uint16_t kMatchOffset = 0;

// The four request lines; exact selects match type "=", otherwise "R".
void BuildArchieRequest(ArdpTransaction& transaction, const Text& target, bool exact);

// Clears the view and writes every entry of the reply that the suffix keeps.
void ListReply(ArdpTransaction& transaction, TextViewModel& view, const Text& suffix,
               OutputFormat format);
