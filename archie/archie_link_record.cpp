/*
 * Turns the token stream of a reply into file records, and records into listing text.
 * ParseLinkRecord reads words until an entry is complete: a LINK line supplies host and path, the
 * LINK-INFO lines after it the size, modes and date. FormatLinkRecord then lays the record out,
 * using the ListingState carried from entry to entry to decide whether host and directory headings
 * are due. A record without a path is printed as its host text alone.
 */
#include "archie/archie_link_record.h"

#include "archie/archie_reply_reader.h"
#include "protocol/prospero_reply.h"

const std::array<Text, 12> MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const Text UnknownMonthName = "???";

namespace {

const Text kLineEnd = "\n";
// Built from a count and a character, because the literal "\0" taken as a C string would be empty.
const Text kNul(1, '\0');
constexpr std::size_t kMaxDateText = 20;

bool EndsLine(const Text& token) { return token == kLineEnd || token == kNul; }

// Reads on to the end of the line that `token` (the token read last) belongs to.
void SkipLine(PacketList& replies, Text token) {
  while (!EndsLine(token) && !AtReplyEnd(replies)) token = NextToken(replies);
}

bool EndsWithIgnoringCase(const Text& text, const Text& suffix) {
  // A longer suffix would make the subtraction below wrap.
  if (suffix.size() > text.size()) return false;
  return LowerCase(text.substr(text.size() - suffix.size())) == LowerCase(suffix);
}

// "ARCHIE/HOST/host/dir/name" names the host inside the path.
void SplitArchieHostPath(LinkRecord& record) {
  if (record.path.compare(0, kArchieHostPrefix.size(), kArchieHostPrefix) != 0) return;
  Text rest = record.path.substr(kArchieHostPrefix.size());
  std::size_t slash = rest.find('/');
  if (slash == Text::npos) {
    record.host.clear();
    record.path = rest;
  } else {
    // A rest of "h/pub/x" gives the host "h" and the path "/pub/x": the slash stays with the path.
    record.host = rest.substr(0, slash);
    record.path = rest.substr(slash);
  }
}

void ReadLinkLine(PacketList& replies, LinkRecord& record) {
  Text token;
  do {
    token = NextToken(replies);
  } while (token != kInternetHostWord && !AtReplyEnd(replies));
  record.host = NextToken(replies);
  token = NextToken(replies);
  record.path = NextToken(replies);
  SplitArchieHostPath(record);
  SkipLine(replies, token);
}

// Reads one LINK-INFO line; true when it completed a record that is kept.
bool ReadLinkInfoLine(PacketList& replies, const Text& suffix, LinkRecord& record) {
  NextToken(replies);
  Text token = NextToken(replies);
  bool done = false;
  if (token == kSizeAttribute) {
    token = NextToken(replies);
    record.size = NextToken(replies);
  } else if (token == kModesAttribute) {
    token = NextToken(replies);
    record.modes = NextToken(replies);
  } else if (token == kModifiedAttribute) {
    token = NextToken(replies);
    record.modified = NextToken(replies);
    // The date closes the entry, so size and modes must have come before it; a later attribute
    // would land in the next record.
    done = suffix.empty() || EndsWithIgnoringCase(record.host, suffix);
    if (!done) {
      // Parsing goes on with this same record, and one left without host and path at the reply's
      // end formats as empty text.
      record.host.clear();
      record.path.clear();
    }
  }
  SkipLine(replies, token);
  return done;
}

// The number in `text`, 0 when it is not a number.
uint16_t NumberOrZero(const Text& text) {
  if (text.empty()) return 0;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + uint32_t(c - '0');
  }
  return uint16_t(value);
}

// Characters `first`..`first`+`count`-1 of `text`, counted from 1; what exists of them.
Text Positions(const Text& text, std::size_t first, std::size_t count) {
  // A start of 5 in "2024" gives the empty text, so a date cut short leaves its later parts blank.
  if (first - 1 >= text.size()) return Text();
  return text.substr(first - 1, count);
}

}  // namespace

Text PadLeft(const Text& text, std::size_t width) {
  if (text.size() >= width) return text;
  return Text(width - text.size(), ' ') + text;
}

LinkRecord ParseLinkRecord(PacketList& replies, ListingState& listing, const Text& suffix,
                           bool wholeErrors) {
  LinkRecord record;
  bool done = false;
  while (!done && !AtReplyEnd(replies)) {
    Text token = NextToken(replies);
    if (token == kLinkWord) {
      ++listing.linksRead;
      ReadLinkLine(replies, record);
    } else if (wholeErrors && token == kErrorWord) {
      // The server's reason, such as "bad regular expression: missing ]".
      record.host = CutText(token + RestOfLine(replies));
      // RestOfLine has already moved past the line's end; a SkipLine here would swallow the next
      // line as well.
      done = true;
    } else if (token == kLinkInfoWord) {
      done = ReadLinkInfoLine(replies, suffix, record);
    } else if (!EndsLine(token)) {
      // With the path left empty, FormatLinkRecord prints this word alone.
      record.host = token;
      done = true;
      SkipLine(replies, token);
    }
  }
  return record;
}

Text FormatModifiedDate(const Text& modified, const CalendarDate& today) {
  uint16_t year = NumberOrZero(Positions(modified, 1, 4));
  uint16_t month = NumberOrZero(Positions(modified, 5, 2));
  // Months counted in 16 bits, as the dates are kept.
  uint16_t entryMonths = uint16_t(year * 12 + month);
  // In May 2024 this is 24281: June 2023 (24282) still shows month and day, May 2023 (24281) shows
  // its year.
  uint16_t oldestRecent = uint16_t(today.year * 12 + today.month - 12);
  Text text;
  if (entryMonths > oldestRecent) {
    const Text& name = month >= 1 && month <= 12 ? MonthNames[month - 1] : UnknownMonthName;
    text = name + " " + Positions(modified, 7, 2);
  } else {
    // Six characters, as wide as "Jan 05", keep the time in the same column.
    text = PadLeft(IntToText(year), 6);
  }
  text += " " + Positions(modified, 9, 2) + ":" + Positions(modified, 11, 2);
  return text.substr(0, kMaxDateText);
}

Text FormatLinkRecord(ListingState& listing, const LinkRecord& record, OutputFormat format) {
  std::size_t slash = record.path.rfind('/');
  Text location = slash == Text::npos ? Text() : record.path.substr(0, slash);
  Text name = slash == Text::npos ? record.path : record.path.substr(slash + 1);
  // Returns before the state is touched, so a message between two entries of one host brings no
  // second Host heading.
  if (record.path.empty()) return CutText(record.host);

  Text line;
  if (format == OutputFormat::Short) {
    line = record.modified + " " + PadLeft(record.size, 5) + " " + record.host + " " + record.path;
  } else {
    if (record.host != listing.lastHost) {
      line += "\r\nHost " + record.host + "\r\n\r\n";
      // The same directory on another host still needs its own Location line.
      listing.lastLocation.clear();
    }
    if (location != listing.lastLocation) {
      line += PadLeft("Location: ", 15) + location + "\r\n";
    }
    Text kind = !record.modes.empty() && record.modes[0] == 'd' ? "DIRECTORY" : "FILE";
    line += PadLeft(kind, 16) + " " + PadLeft(record.modes, 10) + " " + PadLeft(record.size, 10) +
            " " + FormatModifiedDate(record.modified, listing.today) + "  " + name;
  }
  listing.lastHost = record.host;
  listing.lastLocation = location;
  return CutText(line);
}
