#pragma once
// File entries of an Archie reply: gathering a LINK line and its LINK-INFO
// attributes into a record, and turning the record into listing text.
#include <array>
#include <cstdint>

#include "archie/archie_clock.h"
#include "archie/ardp_packet_list.h"
#include "netlib/text.h"

enum class OutputFormat : uint16_t { Short = 1, Long = 3 };

struct LinkRecord {
  Text host;
  Text path;      // beginning with "/"
  Text size;
  Text modes;     // e.g. "drwxr-xr-x"
  Text modified;  // YYYYMMDDhhmm...

  bool operator==(const LinkRecord&) const = default;
};

// What a listing remembers from one entry to the next.
struct ListingState {
  Text lastHost;      // of the last entry listed with a path
  Text lastLocation;  // its directory; empty again whenever the host changes
  CalendarDate today;  // read when the listing starts
  uint32_t linksRead = 0;  // LINK lines read since the rewind
};

extern const std::array<Text, 12> MonthNames;  // "Jan" .. "Dec"
// Shown for a recent date whose month is outside 1..12.
extern const Text UnknownMonthName;

// `text` with spaces in front up to `width` characters (a longer text unchanged).
Text PadLeft(const Text& text, std::size_t width);

// Reads the next entry of the reply. With a suffix, entries whose host does not
// end with it (letter case ignored) are passed over. A line that is no entry gives its
// first word as the host; with wholeErrors, a line starting with ERROR gives all of it.
LinkRecord ParseLinkRecord(PacketList& replies, ListingState& listing, const Text& suffix,
                           bool wholeErrors = false);

// The entry's listing text: one line (Short), or the entry line preceded by Host
// and Location lines whenever those change (Long). Updates the listing state.
Text FormatLinkRecord(ListingState& listing, const LinkRecord& record, OutputFormat format);

// The date column: month and day for dates less than twelve months back (or
// ahead of today), the year otherwise; then the time.
Text FormatModifiedDate(const Text& modified, const CalendarDate& today);
