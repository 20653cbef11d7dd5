#pragma once
// The Archie side of a search: the Prospero request text (protocol/prospero_request.h) in the
// transaction's request datagrams.
#include <cstdint>

#include "archie/ardp_transaction.h"
#include "netlib/text.h"

constexpr uint16_t kMaxHits = 100;    // most matches the server returns, unless maxhits says

constexpr uint16_t kMatchOffset = 0;

// The four request lines; exact selects match type "=", otherwise "R"; maxHits is the
// most matches asked for.
void BuildArchieRequest(ArdpTransaction& transaction, const Text& target, bool exact,
                        uint16_t maxHits = kMaxHits);
