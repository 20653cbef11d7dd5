#pragma once
// A complete reply listed in the text view, entry after entry.
#include <cstdint>

#include "archie/archie_link_record.h"
#include "archie/ardp_transaction.h"
#include "archie/textview/textview_model.h"
#include "netlib/text.h"

// Clears the view and writes every entry of the reply that the suffix keeps (with
// wholeErrors, a line the server starts with ERROR whole). Returns the entries the
// reply held, those the suffix passed over too.
uint32_t ListReply(ArdpTransaction& transaction, TextViewModel& view, const Text& suffix,
                   OutputFormat format, bool wholeErrors = false);
