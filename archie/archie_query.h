#pragma once
// The Archie side of a search: the Prospero request text, and the listing of a
// complete reply in the text view.
#include <cstdint>

#include "archie/archie_link_record.h"
#include "archie/ardp_transaction.h"
#include "archie/textview/textview_model.h"
#include "netlib/text.h"

constexpr uint16_t kMaxHits = 100;    // most matches the server returns, unless maxhits says

constexpr uint16_t kMatchOffset = 0;

// The four request lines; exact selects match type "=", otherwise "R"; maxHits is the
// most matches asked for.
void BuildArchieRequest(ArdpTransaction& transaction, const Text& target, bool exact,
                        uint16_t maxHits = kMaxHits);

// Clears the view and writes every entry of the reply that the suffix keeps (with
// wholeErrors, a line the server starts with ERROR whole). Returns the entries the
// reply held, those the suffix passed over too.
uint32_t ListReply(ArdpTransaction& transaction, TextViewModel& view, const Text& suffix,
                   OutputFormat format, bool wholeErrors = false);
