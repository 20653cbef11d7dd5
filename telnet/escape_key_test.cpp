/*
 * Checks a table of setting texts against their key codes, with both ends of the caret range, ^@
 * (0) and ^_ (31), and unreadable texts.
 */
#include "telnet/escape_key.h"

#include <gtest/gtest.h>

namespace {

TEST(EscapeKey, CaretFormsOneCharacterAndTheDefault) {
  struct Case {
    const char* value;
    int key;
  } cases[] = {
      {"^]", 29}, {"^a", 1}, {"^A", 1}, {"^z", 26}, {"^@", 0}, {"^[", 27}, {"^_", 31},
      {"^?", 127}, {"~", '~'}, {"^", '^'},
      // Nothing readable: still a way out.
      {"", 29}, {"^1", 29}, {"^ ", 29}, {"^]]", 29}, {"ctrl-x", 29},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeKey(c.value), c.key) << c.value;
}

}  // namespace
