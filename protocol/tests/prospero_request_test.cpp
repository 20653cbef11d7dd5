/*
 * Checks ParseArchieRequest from three sides: directory lines it must read into a query, malformed
 * text it must refuse with an error, and queries written by ArchieRequestText that must come back
 * unchanged. Request supplies valid lines around a directory, so a case can vary the directory
 * text alone. The query fields are compared only after ok has been asserted.
 */
#include "protocol/prospero_request.h"

#include <gtest/gtest.h>

namespace {

// The directory goes in as given, so a refusal of Request(x) can be put down to x: the other lines
// are the same ones the accepted cases use.
std::string Request(const std::string& directory) {
  return "VERSION 1\nAUTHENTICATOR UNAUTHENTICATED nobody\nDIRECTORY ASCII " + directory +
         "\nLIST ATTRIBUTES COMPONENTS\n";
}

TEST(ProsperoRequest, ReadsTheLinesSeekwellSends) {
  struct Case {
    std::string directory;
    // These are the two numbers in MATCH, in that order: MATCH(5,20,S) must give maxHits 5 and
    // offset 20.
    uint32_t max, offset;
    MatchType type;
    std::string target;
  } cases[] = {
      {"ARCHIE/MATCH(100,0,=)/x.tar", 100, 0, MatchType::Exact, "x.tar"},
      {"ARCHIE/MATCH(100,0,R)/^gcc-[0-9].*\\.tar$", 100, 0, MatchType::Regex, "^gcc-[0-9].*\\.tar$"},
      {"ARCHIE/MATCH(5,20,S)/emacs", 5, 20, MatchType::Substring, "emacs"},
      {"ARCHIE/MATCH(0,0,C)/README", 0, 0, MatchType::SubstringNoCase, "README"},
      // The target is the rest of the line as typed: slashes and spaces included.
      {"ARCHIE/MATCH(1,0,R)/a/b c ", 1, 0, MatchType::Regex, "a/b c "},
  };
  for (const Case& c : cases) {
    ParsedRequest r = ParseArchieRequest(Request(c.directory));
    ASSERT_TRUE(r.ok) << c.directory << ": " << r.error;
    EXPECT_EQ(r.query.maxHits, c.max);
    EXPECT_EQ(r.query.offset, c.offset);
    EXPECT_EQ(r.query.type, c.type);
    EXPECT_EQ(r.query.target, c.target);
  }
  // Carriage returns, blank lines, lower-case words and no AUTHENTICATOR are all fine.
  EXPECT_TRUE(ParseArchieRequest("version 1\r\n\r\ndirectory ascii ARCHIE/MATCH(1,0,=)/x\r\nlist\r\n").ok);
}

TEST(ProsperoRequest, RefusesEveryMalformedForm) {
  const std::string good = "ARCHIE/MATCH(100,0,=)/x";
  // The first group pins down order and number: VERSION first, one DIRECTORY before one LIST, and
  // no further command after LIST. 1234567890 would fit in uint32_t, so its refusal shows a
  // tighter limit on the counts. The NUL case states its length, 7, because a plain literal would
  // end at the NUL and lose the LIST line. The literal with \x01 is split because the b would
  // otherwise be read as another hex digit.
  const std::string forms[] = {
      "",
      "\n\n",
      "VERSION 2\nDIRECTORY ASCII " + good + "\nLIST\n",
      "VERSION\nDIRECTORY ASCII " + good + "\nLIST\n",
      "DIRECTORY ASCII " + good + "\nVERSION 1\nLIST\n",
      "VERSION 1\nLIST ATTRIBUTES COMPONENTS\n",
      "VERSION 1\nDIRECTORY ASCII " + good + "\n",
      "VERSION 1\nLIST\nDIRECTORY ASCII " + good + "\n",
      "VERSION 1\nDIRECTORY ASCII " + good + "\nDIRECTORY ASCII " + good + "\nLIST\n",
      "VERSION 1\nDIRECTORY ASCII " + good + "\nLIST\nLIST\n",
      "VERSION 1\nDIRECTORY ASCII " + good + "\nLIST\nAUTHENTICATOR X y\n",
      "VERSION 1\nDIRECTORY ASCII " + good + "\nLIST\nDELETE everything\n",
      "VERSION 1\nDIRECTORY ASCII\nLIST\n",
      "VERSION 1\nDIRECTORY BINARY " + good + "\nLIST\n",
      Request("ARCHIE/HOST/x"),
      Request("ARCHIE/MATCH(100,0,=)x"),
      Request("ARCHIE/MATCH(100,0)/x"),
      Request("ARCHIE/MATCH(100,0,Q)/x"),
      Request("ARCHIE/MATCH(100,0,==)/x"),
      Request("ARCHIE/MATCH(-1,0,=)/x"),
      Request("ARCHIE/MATCH(1234567890,0,=)/x"),
      Request("ARCHIE/MATCH(,0,=)/x"),
      Request("ARCHIE/MATCH(100,0,=)/"),
      Request("ARCHIE/MATCH(100,0,=)/" + std::string(kMaxTargetBytes + 1, 'a')),
      Request("ARCHIE/MATCH(100,0,=)/a\x01" "b"),
      std::string("VERSION 1\nDIRECTORY ASCII ") + good + std::string("\0\nLIST\n", 7),
  };
  for (const std::string& form : forms) {
    ParsedRequest r = ParseArchieRequest(form);
    EXPECT_FALSE(r.ok) << form;
    EXPECT_FALSE(r.error.empty()) << form;
  }
  // The limit is inclusive: kMaxTargetBytes characters pass here, while one more is refused in the
  // list above.
  EXPECT_TRUE(ParseArchieRequest(Request("ARCHIE/MATCH(100,0,=)/" + std::string(kMaxTargetBytes, 'a'))).ok);
}

// What a client writes is what a server reads back, for every match type.
TEST(ProsperoRequest, WrittenRequestReadsBackAsItsQuery) {
  // The parentheses in the regex check that a later closing one is not taken for the end of the
  // MATCH arguments, and emacs/lisp that a slash inside the target survives.
  const ArchieQuery queries[] = {
      {100, 0, MatchType::Exact, "x.tar"},
      {1000, 0, MatchType::Regex, "^gcc-[0-9]+ (beta)$"},
      {5, 20, MatchType::Substring, "emacs/lisp"},
      {0, 7, MatchType::SubstringNoCase, "ReadMe"},
  };
  for (const ArchieQuery& q : queries) {
    SCOPED_TRACE(q.target);
    ParsedRequest r = ParseArchieRequest(ArchieRequestText(q));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.query.maxHits, q.maxHits);
    EXPECT_EQ(r.query.offset, q.offset);
    EXPECT_EQ(r.query.type, q.type);
    EXPECT_EQ(r.query.target, q.target);
  }
}

}  // namespace
