/*
 * Checks how the text of a server's reply becomes link records, and how records become listed
 * lines. The grammar cases put packets into tx, rewind them and parse until the reply ends, the
 * loop ListReply also runs. The formatting cases skip the reply and hand records straight to the
 * formatter. There the order of calls matters, because listing remembers the last host and
 * location written and leaves out a heading that has not changed.
 */
#include "archie/archie_link_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archie/archie_reply_reader.h"
#include "archie/tests/ardp_peer_fixture.h"
#include "archie/tests/reply_fixture.h"

// GoogleTest finds this by the namespace of LinkRecord, so it has to stay outside the unnamed
// namespace below; inside it, a failed comparison would no longer print the fields.
void PrintTo(const LinkRecord& r, std::ostream* os) {
  *os << "{" << r.host << "|" << r.path << "|" << r.size << "|" << r.modes << "|" << r.modified << "}";
}

namespace {

using namespace std::string_literals;

class LinkRecordTest : public ::testing::Test {
 protected:
  LinkRecordTest() { }

  // Every record the reply gives with this suffix, as ListReply reads them.
  std::vector<LinkRecord> Records(const std::vector<std::string>& packets,
                                  const std::string& suffix = "") {
    FillReply(tx, packets);
    RewindReply(tx.replies, listing);
    std::vector<LinkRecord> records;
    // The guard turns a parser that stops moving forward into a failed comparison instead of a
    // test that hangs.
    for (int guard = 0; !AtReplyEnd(tx.replies) && guard < 1000; ++guard) {
      records.push_back(ParseLinkRecord(tx.replies, listing, suffix));
    }
    return records;
  }

  timing::FakeClock clock;
  ArdpTransaction tx;
  ListingState listing;
};

// The host archie.server must not turn up in a record: a name under ARCHIE/HOST/ brings its own
// host, and one without a further slash leaves the host empty.
std::string Link(const std::string& hsoname) {
  return "LINK L FILE n INTERNET-D archie.server ASCII " + hsoname + " 0\n";
}
std::string Info(const std::string& name, const std::string& value) {
  return "LINK-INFO ADDITIONAL " + name + " ASCII " + value + "\n";
}
// LAST-MODIFIED has to come last, since it is the attribute that completes an entry; a LINK line
// that arrives before it starts the entry over.
std::string Entry(const std::string& hsoname, const std::string& size, const std::string& modes,
                  const std::string& modified) {
  return Link(hsoname) + Info("SIZE", size) + Info("UNIX-MODES", modes) +
         Info("LAST-MODIFIED", modified);
}


struct GrammarCase {
  const char* name;
  std::vector<std::string> packets;
  std::string suffix;
  std::vector<LinkRecord> records;
};

TEST_F(LinkRecordTest, ReadsEntriesByTheGrammar) {
  const LinkRecord x{"a.b.c", "/pub/x.tar", "1234", "-rw-r--r--", "199305121430"};
  const std::string entryX = Entry("ARCHIE/HOST/a.b.c/pub/x.tar", "1234", "-rw-r--r--", "199305121430");
  // A parse that begins before the reply's end returns a record even when it finds no entry to
  // keep. So {{}} expects one empty record, not none, and an entry the suffix drops at the end
  // leaves a record without host and path that still holds the size, modes and date read.
  const std::vector<GrammarCase> cases = {
      {"ARCHIE/HOST path names the host", {entryX}, "", {x}},
      {"plain path keeps the LINK line's host",
       {"LINK L FILE n INTERNET-D h.org ASCII /d/f 0\n" + Info("LAST-MODIFIED", "1")}, "",
       {{"h.org", "/d/f", "", "", "1"}}},
      {"ARCHIE/HOST name without a slash: no host",
       {Link("ARCHIE/HOST/lonely") + Info("LAST-MODIFIED", "1")}, "", {{"", "lonely", "", "", "1"}}},
      {"entry split over packets at line ends",
       {Link("ARCHIE/HOST/a.b.c/pub/x.tar") + Info("SIZE", "1234"),
        Info("UNIX-MODES", "-rw-r--r--") + Info("LAST-MODIFIED", "199305121430")}, "", {x}},
      {"quoted values", {Link("'ARCHIE/HOST/h/a b'") + Info("LAST-MODIFIED", "'1 2'")}, "",
       {{"h", "/a b", "", "", "1 2"}}},
      {"other attributes are passed over",
       {Link("ARCHIE/HOST/h/f") + Info("OWNER", "root") + Info("LAST-MODIFIED", "1")}, "",
       {{"h", "/f", "", "", "1"}}},
      {"any other line gives its first word", {"ERROR no such thing\n\nSecond line\n"}, "",
       {{"ERROR", "", "", "", ""}, {"Second", "", "", "", ""}}},
      {"LINK without INTERNET-D eats the rest",
       {"LINK L FILE n ASCII x\n" + Info("SIZE", "5"), "ERROR x\n"}, "", {{}}},
      {"entry without LAST-MODIFIED is overwritten by the next",
       {Link("ARCHIE/HOST/old/f") + Info("SIZE", "9") + entryX}, "", {x}},
      {"suffix, any case", {entryX}, ".C", {x}},
      {"suffix inside a name", {entryX}, "b.c", {x}},
      {"suffix that is the host", {entryX}, "A.B.C", {x}},
      // A dropped entry leaves its attributes to the next one that lacks them.
      {"suffix drops; attributes carry over",
       {Entry("ARCHIE/HOST/x.org/f", "77", "drwxr-xr-x", "1") + Link("ARCHIE/HOST/y.b/g") +
        Info("LAST-MODIFIED", "2")},
       "b", {{"y.b", "/g", "77", "drwxr-xr-x", "2"}}},
      {"suffix that is no ending drops all", {entryX}, "b", {{"", "", "1234", "-rw-r--r--", "199305121430"}}},
      {"suffix longer than the host drops", {entryX}, "x.a.b.c",
       {{"", "", "1234", "-rw-r--r--", "199305121430"}}},
      // The line is then skipped to its end in the next packet.
      {"NUL after a value ends the packet",
       {entryX.substr(0, entryX.size() - 1) + "\0garbage\n"s, "more\nnext\n"}, "",
       {x, {"next", "", "", "", ""}}},
  };
  for (const GrammarCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Records(c.packets, c.suffix), c.records);
  }
}

struct DateCase {
  const char* modified;
  const char* text;
};

TEST_F(LinkRecordTest, DateShowsTheMonthForTheLastTwelveMonthsElseTheYear) {
  const CalendarDate may1994{1994, 5, 15, 0};
  // The first part is six characters wide either way, "Jun 12" or "  1993". Seen from May 1994,
  // June 1993 is eleven months back and shows its month, May 1993 is twelve back and shows its
  // year. Text that is too short leaves its fields empty, and a year that is no number counts as
  // 0, which is old.
  const std::vector<DateCase> cases = {
      {"199306121430", "Jun 12 14:30"},
      {"199305121430", "  1993 14:30"},  // exactly twelve months back is old
      {"199405010000", "May 01 00:00"},
      {"199505091200", "May 09 12:00"},  // ahead of today
      {"198001011111", "  1980 11:11"},
      {"199413011200", "??? 01 12:00"},  // month 13, and ahead
      {"1994", "???  :"},  // month 0 of 1994: recent
      {"", "     0 :"},
      {"19x4061212", "     0 12:"},  // the year is no number
      {"1994ab061212", "??? 06 12:12"},
      {"199406", "Jun  :"},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.modified);
    EXPECT_EQ(FormatModifiedDate(c.modified, may1994), c.text);
  }
}

struct FormatCase {
  const char* name;
  LinkRecord record;
  OutputFormat format;
  std::string text;
};

TEST_F(LinkRecordTest, FormatsShortAndLongLines) {
  listing.today = {1994, 5, 15, 0};
  const LinkRecord x{"a.b.c", "/pub/x.tar", "1234", "-rw-r--r--", "199305121430"};
  // The cases share one listing and depend on their order: the directory case expects no headings
  // because the case before it already wrote host a.b.c and location /pub. In the short form the
  // size is padded to five characters, and a longer one such as 1234567 is kept whole.
  const std::vector<FormatCase> cases = {
      {"short", x, OutputFormat::Short, "199305121430  1234 a.b.c /pub/x.tar"},
      {"short, long size", {"h", "/f", "1234567", "", "m"}, OutputFormat::Short, "m 1234567 h /f"},
      {"long, new host",
       x,
       OutputFormat::Long,
       "\r\nHost a.b.c\r\n\r\n     Location: /pub\r\n"
       "            FILE -rw-r--r--       1234   1993 14:30  x.tar"},
      {"long, directory",
       {"a.b.c", "/pub/sub", "512", "drwxr-xr-x", "199406011200"},
       OutputFormat::Long,
       "       DIRECTORY drwxr-xr-x        512 Jun 01 12:00  sub"},
      {"no path: the host alone", {"Message", "", "", "", ""}, OutputFormat::Long, "Message"},
      {"empty record", {}, OutputFormat::Short, ""},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatLinkRecord(listing, c.record, c.format), c.text);
  }
}

TEST_F(LinkRecordTest, LongFormWritesHostAndLocationOnlyWhenTheyChange) {
  listing.today = {1994, 5, 15, 0};
  // Each call goes on from the host and location the call before left in listing.
  auto line = [&](const char* host, const char* path) {
    return FormatLinkRecord(listing, {host, path, "1", "-", "199401011200"}, OutputFormat::Long);
  };
  // Size and modes each take a space and ten characters, so the size 1 follows ten spaces in all.
  const std::string entryTail = "          1 Jan 01 12:00  ";
  EXPECT_EQ(line("h", "/d/a"), "\r\nHost h\r\n\r\n     Location: /d\r\n            FILE          -" + entryTail + "a");
  EXPECT_EQ(line("h", "/d/b"), "            FILE          -" + entryTail + "b");
  EXPECT_EQ(line("h", "/e/c"), "     Location: /e\r\n            FILE          -" + entryTail + "c");
  // A file at the root has an empty location: after a host change none is written.
  EXPECT_EQ(line("k", "/r"), "\r\nHost k\r\n\r\n            FILE          -" + entryTail + "r");
  // The root's empty location replaces /e from the entry before, so what is remembered belongs to
  // host k and not to h.
  EXPECT_EQ(listing.lastHost, "k");
  EXPECT_EQ(listing.lastLocation, "");
}

TEST_F(LinkRecordTest, ResultIsCutAt255Characters) {
  LinkRecord r{std::string(200, 'h'), "/" + std::string(200, 'p'), "1", "", "1"};
  EXPECT_EQ(FormatLinkRecord(listing, r, OutputFormat::Short).size(), 255u);
  // An empty last host makes the long form write its heading, which this check needs: the entry
  // line with its 200-character name stays just below 255 by itself, and only the heading's
  // 200-character host takes the text past the limit.
  listing.lastHost.clear();
  EXPECT_EQ(FormatLinkRecord(listing, r, OutputFormat::Long).size(), 255u);
}

// The width is a minimum: longer text is never cut, so a column may grow but loses nothing.
TEST(PadLeftTest, PadsShortTextsOnly) {
  EXPECT_EQ(PadLeft("ab", 5), "   ab");
  EXPECT_EQ(PadLeft("abcdef", 5), "abcdef");
  EXPECT_EQ(PadLeft("", 0), "");
}

}  // namespace
