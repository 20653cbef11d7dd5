/*
 * Checks how lines of a Unix-style directory listing become entries, with name, directory, size,
 * mode and time, and how mode text and timestamps are converted. The listing tests feed their
 * lines through one helper, which runs a fresh parser over them in order and gathers the entries
 * it yields. Line order matters there, because a directory header sets the place of the entries
 * after it. Dates without a year depend on the time the listing was made, which the helper takes
 * as an argument. The last two tests call the mode and time functions directly.
 */
#include "wellhead/ls_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "wellhead/civil_time.h"
#include "wellhead/unix_mode.h"

namespace {

// The listing was made on 1994-05-20 12:00 UTC.
const int64_t kListingTime = SecondsFromCivil({1994, 5, 20, 12, 0, 0});

// Holds its own strings, so a result outlives the parser that made it; the mode is kept as text to
// compare directly with the listing's column.
struct Parsed {
  std::string directory, name;
  int64_t size;
  std::string mode;
  int64_t modified;
};

std::vector<Parsed> ParseAll(const std::vector<std::string>& lines, uint64_t* skipped = nullptr,
                             int64_t listingTime = kListingTime) {
  // One parser serves all the lines, since the current directory and the skipped count carry over
  // from line to line.
  LsListingParser parser(listingTime);
  std::vector<Parsed> out;
  for (const auto& line : lines) {
    // Lines that give no entry add nothing, so the result can be shorter than the input.
    if (auto e = parser.ParseLine(line))
      out.push_back({std::string(e->directory), std::string(e->name), e->size, ModeText(e->mode),
                     e->modified});
  }
  if (skipped) *skipped = parser.skipped();
  return out;
}

// Seconds are always zero; a test that needs them adds them to the result.
int64_t At(int y, int mo, int d, int h = 0, int mi = 0) { return SecondsFromCivil({y, mo, d, h, mi, 0}); }

struct LineCase {
  const char* line;
  const char* name;  // nullptr: not an entry
  int64_t size;
  const char* mode;
  int64_t modified;
};

TEST(LsListing, EntryLineForms) {
  const LineCase cases[] = {
      {"-rw-r--r--   1 ftp      ftp        1234 May 12 14:30 x.tar", "x.tar", 1234, "-rw-r--r--", At(1994, 5, 12, 14, 30)},
      // A time of day later in the year than the listing is last year's.
      {"-rw-r--r--   1 ftp      ftp          10 Dec 24 09:05 old", "old", 10, "-rw-r--r--", At(1993, 12, 24, 9, 5)},
      {"-rw-r--r--   1 ftp      ftp          10 May 21 09:05 tomorrow", "tomorrow", 10, "-rw-r--r--", At(1994, 5, 21, 9, 5)},
      {"drwxr-xr-x   2 ftp      ftp         512 Jan  3  1992 pub", "pub", 512, "drwxr-xr-x", At(1992, 1, 3)},
      // No group column, and an ACL marker after the mode.
      {"-rw-r--r--+  1 owner  77 Feb 29  1992 leap", "leap", 77, "-rw-r--r--", At(1992, 2, 29)},
      {"lrwxrwxrwx   1 root     root          7 Mar  1 10:00 latest -> x-1.2", "latest", 7, "lrwxrwxrwx", At(1994, 3, 1, 10, 0)},
      {"-rwsr-x--T   1 root     root        100 Apr  1  1990 odd bits", "odd bits", 100, "-rwsr-x--T", At(1990, 4, 1)},
      {"crw-rw-rw-   1 root     root     1,   3 Jan  1  1990 null", "null", 0, "crw-rw-rw-", At(1990, 1, 1)},
      {"-rw-r--r-- 1 u g 5 1993-07-04 08:15 iso", "iso", 5, "-rw-r--r--", At(1993, 7, 4, 8, 15)},
      // Spaces inside and at the end of a name are the name's.
      {"-rw-r--r--   1 ftp ftp 1 Jan  1  1990 two  spaces ", "two  spaces ", 1, "-rw-r--r--", At(1990, 1, 1)},
      {"-rw-r--r--   1 ftp ftp 1 Jan  1  1990 dos\r", "dos", 1, "-rw-r--r--", At(1990, 1, 1)},
      {"-rw-r--r--   1 ftp ftp 1 Jan  1  1990 .", nullptr, 0, nullptr, 0},
  };
  for (const LineCase& c : cases) {
    auto got = ParseAll({c.line});
    // This must come before the comparisons: a null name cannot be compared with a std::string,
    // and there is no got[0] to read.
    if (!c.name) {
      EXPECT_TRUE(got.empty()) << c.line;
      continue;
    }
    // A fatal check, because the lines below index got[0].
    ASSERT_EQ(got.size(), 1u) << c.line;
    EXPECT_EQ(got[0].name, c.name) << c.line;
    EXPECT_EQ(got[0].size, c.size) << c.line;
    EXPECT_EQ(got[0].mode, c.mode) << c.line;
    EXPECT_EQ(got[0].modified, c.modified) << c.line;
  }
}

// Each line breaks one field, such as hour 24 or a size beyond int64_t, except the banner, which
// has no entry form at all. A fresh parser per line makes the expected count exactly 1.
TEST(LsListing, LinesItCannotReadAreCountedNotGuessed) {
  const char* lines[] = {
      "-rw-r--r--   1 ftp ftp 1234 Foo 12 14:30 bad-month",
      "-rw-r--r--   1 ftp ftp 1234 May 32 14:30 bad-day",
      "-rw-r--r--   1 ftp ftp 1234 May 12 24:30 bad-hour",
      "-rw-r--r--   1 ftp ftp  big May 12 14:30 no-size",
      "-rw-r--r--   1 ftp ftp 1234 May 12 14:30",
      "-rw-r--r--   1 ftp ftp 1234 May 12 14:30 tab\there",
      "-rw-r--r--   1 ftp ftp 99999999999999999999 May 12 14:30 huge",
      "?rw-r--r--   1 ftp ftp 1 May 12 14:30 unknown-type",
      "some words of a banner",
  };
  for (const char* line : lines) {
    uint64_t skipped = 0;
    EXPECT_TRUE(ParseAll({line}, &skipped).empty()) << line;
    EXPECT_EQ(skipped, 1u) << line;
  }
}

TEST(LsListing, DirectoryHeadersPlaceTheEntriesAfterThem) {
  uint64_t skipped = 0;
  // Headers lose a leading "." and a trailing "/": "./pub/gnu:" gives "/pub/gnu", "pub/x/:" gives
  // "/pub/x", and ".:" returns to the empty top directory. Blank and "total" lines add nothing to
  // the skipped count. In "\x01name" the hex escape ends only because "n" is not a hex digit.
  auto got = ParseAll({"-rw-r--r-- 1 f f 1 Jan 1 1990 top", "total 12", "", "./pub/gnu:", "total 4",
                       "-rw-r--r-- 1 f f 2 Jan 1 1990 a", "", "pub/x/:", "-rw-r--r-- 1 f f 3 Jan 1 1990 b",
                       "/abs:", "-rw-r--r-- 1 f f 4 Jan 1 1990 c", ".:", "-rw-r--r-- 1 f f 5 Jan 1 1990 d",
                       "./bad\x01name:", "-rw-r--r-- 1 f f 6 Jan 1 1990 lost",
                       "./after:", "-rw-r--r-- 1 f f 7 Jan 1 1990 found"},
                      &skipped);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].directory, "");
  EXPECT_EQ(got[1].directory, "/pub/gnu");
  EXPECT_EQ(got[2].directory, "/pub/x");
  EXPECT_EQ(got[3].directory, "/abs");
  EXPECT_EQ(got[4].directory, "");
  // An entry under a directory that cannot be named is not indexed anywhere else, and the
  // next header that can be is read as usual.
  EXPECT_EQ(skipped, 1u);
  EXPECT_EQ(got[5].directory, "/after");
  EXPECT_EQ(got[5].name, "found");
}

// The cutoff here is 2024-01-11 12:00: 11:59 that day keeps 2024, while 12:01 falls back to 2023.
TEST(LsListing, ADateWithoutAYearIsTheLatestNotAfterTheListingBeyondADay) {
  // Listed on 2024-01-10 12:00 UTC: a clock's skew of a day is allowed, no more.
  const int64_t listed = SecondsFromCivil({2024, 1, 10, 12, 0, 0});
  const struct {
    const char* date;
    int64_t modified;
  } cases[] = {
      {"Jan 10 11:00", At(2024, 1, 10, 11, 0)},
      {"Jan 11 11:59", At(2024, 1, 11, 11, 59)},
      {"Jan 11 12:01", At(2023, 1, 11, 12, 1)},
      {"Jan 20 12:00", At(2023, 1, 20, 12, 0)},
      {"Dec 31 23:59", At(2023, 12, 31, 23, 59)},
  };
  for (const auto& c : cases) {
    // The null skipped pointer is passed only to reach the listing time parameter.
    auto got = ParseAll({std::string("-rw-r--r-- 1 f f 1 ") + c.date + " x"}, nullptr, listed);
    ASSERT_EQ(got.size(), 1u) << c.date;
    EXPECT_EQ(got[0].modified, c.modified) << c.date;
  }
}

TEST(UnixMode, TextRoundTripsAndRejectsOthers) {
  for (const char* text : {"-rw-r--r--", "drwxrwxrwt", "-rwsr-sr-x", "-rwSr-Sr-T", "prw-------",
                           "srwxr-xr-x", "brw-rw----"}) {
    // Capital S and T stand for a special bit without the execute bit beneath it, so both cases
    // must survive the round trip.
    auto mode = ModeFromText(text);
    ASSERT_TRUE(mode) << text;
    EXPECT_EQ(ModeText(*mode), text);
  }
  // The mask leaves only the file type bits; the cast keeps both sides of the comparison unsigned.
  EXPECT_EQ(*ModeFromText("drwxr-xr-x") & S_IFMT, unsigned(S_IFDIR));
  for (const char* text : {"", "-rw-r--r", "-rw-r--r--x", "xrw-r--r--", "-rq-r--r--", "total"})
    EXPECT_FALSE(ModeFromText(text)) << text;
}

TEST(CivilTime, ArchieTimeText) {
  EXPECT_EQ(ArchieTimeText(At(1993, 5, 12, 14, 30)), "19930512143000Z");
  EXPECT_EQ(ArchieTimeText(0), "19700101000000Z");
  EXPECT_EQ(ArchieTimeText(At(2000, 2, 29, 23, 59) + 59), "20000229235959Z");
  // A time before 1970 must round down to its day: -1 is day -1 plus 86399 seconds, whereas C++
  // division would truncate to day 0.
  EXPECT_EQ(ArchieTimeText(-1), "19691231235959Z");
}

}  // namespace
