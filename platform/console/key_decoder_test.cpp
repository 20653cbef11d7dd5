/*
 * Feeds bytes to both decoders and compares the keys they append. A parameterised table covers
 * single inputs to the terminal decoder, while separate tests set its clock by hand and check the
 * erase byte, the cursor report and the stream decoder. Nothing here sleeps or needs a terminal.
 */
#include "platform/console/key_decoder.h"

#include <gtest/gtest.h>

namespace console {
namespace {

struct KeyCase {
  const char* name;
  std::string bytes;
  bool sequences;
  std::string keys;
};

class TerminalKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeys, Decode) {
  TerminalKeyDecoder d;
  d.SetSequences(GetParam().sequences);
  std::string keys;
  d.Feed(GetParam().bytes, 1000, keys);
  // The timeout has passed in full at 1030, which releases a lone Escape.
  d.Tick(1000 + TerminalKeyDecoder::kEscapeTimeoutMs, keys);
  EXPECT_EQ(keys, GetParam().keys);
}

// HugeSequenceDropped meets two limits at once: of 500 digits 32 are stored, and as these overflow
// an int the number reads as 0, leaving ESC [ 0 ~ before the z.
INSTANTIATE_TEST_SUITE_P(
    KeyDecoder, TerminalKeys,
    testing::Values(
        KeyCase{"Plain", "ab\r", false, "ab\r"},
        KeyCase{"BackspaceIsEight", "\x7f", false, "\x08"},
        KeyCase{"CtrlBackspaceIs127", "\x08", false, "\x7f"},
        KeyCase{"CtrlCIsAKeyHere", "\x03", false, "\x03"},
        KeyCase{"LoneEscape", "\x1b", false, "\x1b"},
        KeyCase{"EscapeTwice", "\x1b\x1b", false, "\x1b\x1b"},
        KeyCase{"AltKey", "\x1bx", false, "\x1bx"},
        KeyCase{"CursorKeysDropped", "\x1b[A\x1b[B\x1bOC\x1b[1;5D", false, ""},
        KeyCase{"CursorKeysAsVt100", "\x1b[A\x1bOB\x1b[1;5C\x1b[D", true, "\x1b[A\x1b[B\x1b[C\x1b[D"},
        KeyCase{"FunctionKeys", "\x1bOP\x1b[15~\x1b[3~", true, "\x1bOP\x1b[15~\x1b[3~"},
        KeyCase{"FunctionKeysDropped", "a\x1bOP\x1b[15~b", false, "ab"},
        KeyCase{"ModifiedFunctionKeyLosesModifier", "\x1b[15;2~", true, "\x1b[15~"},
        KeyCase{"CtrlBackspaceReported", "\x1b[127;5u\x1b[27;5;8~", false, "\x7f\x7f"},
        KeyCase{"BackspaceReported", "\x1b[127u", false, "\x08"},
        KeyCase{"MouseAndFocusDropped", "\x1b[<0;3;4M\x1b[I\x1b[O", true, ""},
        KeyCase{"HugeSequenceDropped", "\x1b[" + std::string(500, '1') + "~z", true, "\x1b[0~z"},
        KeyCase{"BrokenSequenceKeepsTheByte", "\x1b[1\rq", false, "\rq"},
        KeyCase{"Utf8Bytes", "\xc3\xa9", false, "\xc3\xa9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDecoder, EscapeWaitsForTheRestOfASequence) {
  TerminalKeyDecoder d;
  d.SetSequences(true);
  std::string keys;
  d.Feed("\x1b", 0, keys);
  EXPECT_EQ(keys, "");
  EXPECT_EQ(d.MsUntilTimeout(10), TerminalKeyDecoder::kEscapeTimeoutMs - 10);
  d.Feed("[A", 10, keys);  // the rest came in time
  EXPECT_EQ(keys, "\x1b[A");
  EXPECT_EQ(d.MsUntilTimeout(10), -1);
  d.Feed("\x1b", 100, keys);
  // 29 ms after the Escape is still too early; at 130 the full 30 ms are up.
  d.Tick(129, keys);
  EXPECT_EQ(keys, "\x1b[A");
  d.Tick(130, keys);
  EXPECT_EQ(keys, "\x1b[A\x1b");
  d.Feed("[A", 131, keys);  // too late: plain keys
  EXPECT_EQ(keys, "\x1b[A\x1b[A");
}

TEST(KeyDecoder, SequenceCutShortIsDropped) {
  TerminalKeyDecoder d;
  std::string keys;
  d.Feed("\x1b[1;", 0, keys);
  d.Tick(100, keys);
  // Had the sequence not been dropped by now, x would end it as its final byte and yield no key.
  d.Feed("x", 100, keys);
  EXPECT_EQ(keys, "x");
}

TEST(KeyDecoder, EraseByteDecidesWhichIsBackspace) {
  TerminalKeyDecoder d;
  d.SetEraseByte(8);
  std::string keys;
  d.Feed("\x08\x7f", 0, keys);
  EXPECT_EQ(keys, "\x08\x7f");
}

TEST(KeyDecoder, CursorPositionReport) {
  TerminalKeyDecoder d;
  std::string keys;
  // Sequences are off, yet the report is still stored, and it adds no key between a and b.
  d.Feed("a\x1b[12;40Rb", 0, keys);
  EXPECT_EQ(keys, "ab");
  EXPECT_EQ(d.reportRow, 12);
  EXPECT_EQ(d.reportColumn, 40);
}

TEST(KeyDecoder, StreamBytes) {
  struct Case {
    std::vector<std::string> reads;
    std::string keys;
  };
  // In the fourth case the second CR swallows only the first LF, so the last LF counts as a third
  // Enter.
  for (const Case& c : {Case{{"ab\n"}, "ab\r"}, Case{{"ab\r\n"}, "ab\r"}, Case{{"ab\r", "\n"}, "ab\r"},
                        Case{{"\r\r\n\n"}, "\r\r\r"}, Case{{"\x1b\x03\x08\x7f"}, "\x1b\x03\x08\x7f"},
                        Case{{"\n\r"}, "\r\r"}}) {
    StreamKeyDecoder d;
    std::string keys;
    // One decoder takes all reads of a case, since a CR ending one read must swallow the LF that
    // opens the next.
    for (const std::string& r : c.reads) d.Feed(r, keys);
    EXPECT_EQ(keys, c.keys);
  }
}

}  // namespace
}  // namespace console
