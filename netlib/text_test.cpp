/*
 * Pins down the edge cases of the text helpers, mostly as tables of input and expected result. The
 * word and leading-integer tests also check what remains of the text, since those helpers change
 * their argument. The number tables sit on the borders of the 32-bit range, where the two integer
 * readers behave differently.
 */
#include "netlib/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, NotFoundIsOneCharacter255) {
  ASSERT_EQ(NotFound.size(), 1u);
  // Cast first, because a signed char holds this byte as -1.
  EXPECT_EQ(uint8_t(NotFound[0]), 255);
}

TEST(Text, CutTextKeeps255Characters) {
  EXPECT_EQ(CutText(std::string(300, 'x')).size(), 255u);
  EXPECT_EQ(CutText("abc"), "abc");
}

struct WordCase {
  const char* s;
  const char* first;
  const char* after;
};

TEST(Text, Words) {
  const WordCase cases[] = {
      {"get  a  b ", "get", "a  b "},  // inner and trailing spaces stay
      {"   lead", "lead", ""},
      {"one", "one", ""},
      {"", "", ""},
      {"    ", "", ""},
      {"a\tb c", "a\tb", "c"},  // TAB is no separator
      {"x   ", "x", ""},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(FirstWord(c.s), c.first);
    EXPECT_EQ(AfterFirstWord(c.s), c.after);
    // SplitFirstWord works on a copy and must agree with the two separate calls above.
    Text s = c.s;
    EXPECT_EQ(SplitFirstWord(s), c.first);
    EXPECT_EQ(s, c.after);
  }
}

TEST(Text, CaseChangesOnlyAsciiLetters) {
  // The two bytes above 127 must survive both conversions, whatever the locale.
  const Text mixed = "aZ09_\xE4\xC4-";
  EXPECT_EQ(LowerCase(mixed), "az09_\xE4\xC4-");
  EXPECT_EQ(UpperCase(mixed), "AZ09_\xE4\xC4-");
}

// The newline stays, as it doesn't count as a blank.
TEST(Text, RemoveBlanksDropsSpacesAndTabs) { EXPECT_EQ(RemoveBlanks(" a\tb  c\n"), "abc\n"); }

struct IntCase {
  const char* s;
  int32_t value;
};

// A trailing space makes the text invalid though a leading one is skipped. Hex has the same upper
// limit as decimal, so "$80000000" gives 0 and not a negative number.
TEST(Text, TextToInt) {
  const IntCase cases[] = {
      {" 42", 42},         {"$1F", 31},          {"$1f", 31},           {"12x", 0},
      {"", 0},             {"2147483648", 0},    {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},                {"-2147483649", 0},    {"+7", 7},
      {"-$10", -16},       {"$", 0},             {"-", 0},              {"12 ", 0},
      {"$7FFFFFFF", INT32_MAX},                  {"$80000000", 0},      {"1 2", 0},
      {"99999999999999999999", 0},
  };
  for (const IntCase& c : cases) EXPECT_EQ(TextToInt(c.s), c.value) << '"' << c.s << '"';
}

struct TakeCase {
  const char* s;
  int32_t value;
  const char* rest;
};

// 4294967297 is 2^32 + 1, so wrapping leaves 1, where TextToInt would give 0.
TEST(Text, TakeLeadingInt) {
  const TakeCase cases[] = {
      {"12 34", 12, "34"},
      {"- 5x", -5, "x"},
      {"-abc", 0, "abc"},   // only the sign and spaces go
      {"  7", 7, ""},
      {" -5", 0, "-5"},     // the sign counts only as the first character
      {"", 0, ""},
      {"4294967297", 1, ""},  // 32-bit arithmetic wraps
  };
  for (const TakeCase& c : cases) {
    Text s = c.s;
    EXPECT_EQ(TakeLeadingInt(s), c.value) << '"' << c.s << '"';
    EXPECT_EQ(s, c.rest) << '"' << c.s << '"';
  }
}

TEST(Text, IntToText) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-17), "-17");
  // The one value whose magnitude doesn't fit in int32_t.
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
}

TEST(Text, MinMaxClamp) {
  EXPECT_EQ(MinLong(3, -4), -4);
  EXPECT_EQ(MaxLong(3, -4), 3);
  EXPECT_EQ(ClampLong(7, 10, 5), 7);  // lo > hi leaves v
  EXPECT_EQ(ClampLong(7, 10, 20), 10);
  EXPECT_EQ(ClampLong(70, 10, 20), 20);
  EXPECT_EQ(ClampLong(15, 10, 20), 15);
}

TEST(Text, Hex) {
  EXPECT_EQ(HexByte(0), "00");
  EXPECT_EQ(HexByte(0xAF), "AF");
  // The leading zero must be kept, and the high byte comes first.
  EXPECT_EQ(HexWord(0x0A1B), "0A1B");
  EXPECT_EQ(HexWord(0xFFFF), "FFFF");
}

}  // namespace
