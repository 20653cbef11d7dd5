/*
 * Pins the command numbers to their table places and checks, without a connection, which reply
 * lines make ReadReply go on reading.
 */
#include <gtest/gtest.h>

#include "ftp/command_table.h"
#include "ftp/control.h"

namespace {

TEST(CommandTable, WordsAndNumbers) {
  struct Case {
    const char* word;
    uint16_t n;
  } cases[] = {{"dir", 1}, {"ls", 2}, {"get", 5}, {"ren", 17}, {"user", 26},
               {"quit", 32}, {"@", 33}, {"!", 34}, {"di", 0}, {"DIR", 0}, {"", 0}, {"dirx", 0}};
  for (const Case& c : cases) EXPECT_EQ(LookupCommand(c.word), c.n) << c.word;
  EXPECT_EQ(NthCommandWord(1), "dir");
  EXPECT_EQ(NthCommandWord(34), "!");
  // One past the last word; adding a command moves this limit.
  EXPECT_EQ(NthCommandWord(35), "");
  EXPECT_EQ(NthCommandWord(0), "");
}

// "23" and "x" are too short to have a dash in fourth place. The 599 text is ReadReply's own and
// must count as final, or its loop would read on.
TEST(ReplyLines, WhichLinesContinueAReply) {
  struct Case {
    const char* line;
    bool continues;
  } cases[] = {{"220-Welcome", true}, {" indented", true}, {"", true}, {"230-", true},
               {"220 ready", false},  {"230", false},      {"23", false}, {"x", false},
               {"599 command timed out", false}, {"500 connection lost", false}};
  for (const Case& c : cases) EXPECT_EQ(ReplyContinues(c.line), c.continues) << c.line;
}

}  // namespace
