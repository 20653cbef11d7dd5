/*
 * Checks which text stream mode writes, and when. Each case acts on a 10 x 25 screen with the
 * writer as its listener, then compares what was written during the act with what Finish adds. The
 * cases cover line ends, wraps, moves, erasing and bytes that are not plain text.
 */
#include "platform/console/stream_writer.h"

#include <gtest/gtest.h>

#include <functional>

namespace console {
namespace {

struct StreamCase {
  const char* name;
  std::function<void(Screen&)> act;
  std::string written;   // before the program ends
  std::string atFinish;  // what Finish adds
};

class StreamRows : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamRows, AreWrittenWhenTheCursorLeavesThem) {
  Screen screen(10, 25);
  StreamWriter writer(screen);
  screen.SetListener(&writer);
  GetParam().act(screen);
  // Take empties the writer, so the second Take below sees only what Finish added.
  EXPECT_EQ(writer.Take(), GetParam().written);
  writer.Finish();
  EXPECT_EQ(writer.Take(), GetParam().atFinish);
}

// EmptyRowIsAnEmptyLine shows that a left row is written even when blank, while Finish skips a
// blank one. In BackspaceEditsTheRow two backspaces leave "a", the space is blanked again and "d"
// follows, giving "ad". ControlBytesNeverRaw passes its length, 11, to keep the zero byte; the
// escape byte vanishes, while 9b and 7f become replacement characters.
INSTANTIATE_TEST_SUITE_P(
    StreamWriter, StreamRows,
    testing::Values(
        StreamCase{"LineEnd", [](Screen& s) { s.Write("one\r\ntwo\r\n"); }, "one\ntwo\n", ""},
        StreamCase{"TrailingBlanksRemoved", [](Screen& s) { s.Write("a   \r"); }, "a\n", ""},
        StreamCase{"EmptyRowIsAnEmptyLine", [](Screen& s) { s.Write("\r\r"); }, "\n\n", ""},
        StreamCase{"WrapWritesTheFullRow", [](Screen& s) { s.Write("0123456789xy"); },
                   "0123456789\n", "xy\n"},
        StreamCase{"ProgressShowsOnceInItsLastState",
                   [](Screen& s) {
                     // Each text is 9 characters, which fits the 10 columns without a wrap and
                     // fully covers the one before. Moving to column 1 stays in the row, so
                     // nothing is written until the line end.
                     for (int i = 1; i <= 5; ++i) {
                       s.Write(std::to_string(i * 100) + " bytes");
                       s.MoveTo(1, s.CursorY());
                     }
                     s.Write("\r");
                   },
                   "500 bytes\n", ""},
        StreamCase{"ErasingInTheRowChangesIt",
                   [](Screen& s) {
                     // The wrap writes "More / <es" and the next line end writes "c>". The "x" is
                     // erased before its row is left, so it never reaches the output.
                     s.Write("More / <esc>");  // wraps after 10
                     s.Write("\rx");
                     s.MoveTo(1, s.CursorY());
                     s.EraseLineFromCursor();
                     s.Write("next\r");
                   },
                   "More / <es\nc>\nnext\n", ""},
        StreamCase{"BackspaceEditsTheRow", [](Screen& s) { s.Write("abc\b\b \bd\r"); }, "ad\n", ""},
        StreamCase{"MoveToAnotherRowWritesIt",
                   [](Screen& s) {
                     s.Write("top");
                     s.MoveTo(1, 5);
                     s.Write("five");
                     // Going back to row 1 writes "five". Row 1 still holds "top", so Finish
                     // writes it a second time: a row is written at each leaving, not once.
                     s.MoveTo(2, 1);
                   },
                   "top\nfive\n", "top\n"},
        StreamCase{"UnfinishedRowAtEnd", [](Screen& s) { s.Write("ftp> "); }, "", "ftp>\n"},
        StreamCase{"EmptyUnfinishedRowNotWritten", [](Screen& s) { s.Write("x\r"); }, "x\n", ""},
        StreamCase{"ClearScreenWritesTheRowItLeaves",
                   [](Screen& s) {
                     s.Write("a\rb");
                     // The row "b" must be reported before its cells are blanked, or its text
                     // would be lost.
                     s.ClearScreen();
                     s.Write("c");
                   },
                   "a\nb\n", "c\n"},
        StreamCase{"ControlBytesNeverRaw",
                   [](Screen& s) { s.Write(std::string("\x1b[2J\x9b" "1m\x07\x00\x7f\r", 11)); },
                   "[2J\xef\xbf\xbd" "1m\xef\xbf\xbd\n", ""},
        StreamCase{"Latin1BytesBecomeUtf8", [](Screen& s) { s.Write("\xe9t\xe9\r"); },
                   "\xc3\xa9t\xc3\xa9\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace console
