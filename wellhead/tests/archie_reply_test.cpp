#include "wellhead/archie_reply.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "wellhead/civil_time.h"

namespace {

TEST(ArchieReply, LinkEntryAsSeekwellReadsIt) {
  IndexedEntry entry{0, S_IFREG | 0644, 1234, SecondsFromCivil({1993, 5, 12, 14, 30, 0})};
  std::string text;
  AppendLinkEntry(text, {"a.b.c", "/pub", "x.tar", &entry});
  EXPECT_EQ(text,
            "LINK L FILE x.tar INTERNET-D a.b.c ASCII ARCHIE/HOST/a.b.c/pub/x.tar\n"
            "LINK-INFO ADDITIONAL SIZE ASCII 1234\n"
            "LINK-INFO ADDITIONAL UNIX-MODES ASCII -rw-r--r--\n"
            "LINK-INFO ADDITIONAL LAST-MODIFIED ASCII 19930512143000Z\n");
  // A name with a space is one quoted word; at the top of a host the path is "/name".
  text.clear();
  entry.mode = S_IFDIR | 0755;
  AppendLinkEntry(text, {"h", "", "my dir", &entry});
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "LINK L FILE 'my dir' INTERNET-D h ASCII 'ARCHIE/HOST/h/my dir'");
  EXPECT_NE(text.find("UNIX-MODES ASCII drwxr-xr-x\n"), std::string::npos);
}

TEST(ArchieReply, QuoteWord) {
  EXPECT_EQ(QuoteWord("plain"), "plain");
  EXPECT_EQ(QuoteWord("a b"), "'a b'");
  EXPECT_EQ(QuoteWord("it's"), "'it''s'");
  EXPECT_EQ(QuoteWord(""), "''");
}

TEST(ArchieReply, SplitKeepsLinesWholeAndCutsOnlyOverlongOnes) {
  struct Case {
    std::string text;
    std::size_t first, limit;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", 100, 100, {""}},
      {"ab\ncd\n", 100, 100, {"ab\ncd\n"}},
      {"ab\ncd\n", 3, 100, {"ab\n", "cd\n"}},
      {"ab\ncd\nef\n", 6, 6, {"ab\ncd\n", "ef\n"}},
      // The first line does not fit the small first piece: that piece stays empty.
      {"abcdef\nx\n", 4, 10, {"", "abcdef\nx\n"}},
      // A line longer than a whole piece is cut.
      {"abcdefghij\nx\n", 4, 4, {"", "abcd", "efgh", "ij\n", "x\n"}},
      {"no line feed", 100, 100, {"no line feed"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitReplyText(c.text, c.first, c.limit), c.pieces) << c.text;
}

}  // namespace
