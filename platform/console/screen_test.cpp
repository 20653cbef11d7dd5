/*
 * Checks the screen model by writing bytes into small screens and comparing the visible rows' text
 * and the cursor with what is expected. One table of byte strings runs twice, as a whole string
 * and a byte at a time; a second table drives the erase operations. Single tests cover sequences
 * split over writes, clamped moves, buffers taller than the view and the order of the listener's
 * calls. Sizes such as 10 x 4 put wraps and scrolls within reach of short strings.
 */
#include "platform/console/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

// The visible rows as text, trailing empty rows dropped.
std::vector<std::string> Rows(const Screen& s) {
  std::vector<std::string> rows;
  // Reads through const methods only, so a UTF-8 sequence still open stays open and its bytes are
  // not in the text.
  for (int r = 1; r <= s.VisibleRows(); ++r) rows.push_back(s.RowText(r));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

struct CharCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> rows;
  int x, y;
};

class CharacterRules : public testing::TestWithParam<CharCase> {};

TEST_P(CharacterRules, ShowTheBytes) {
  Screen s(10, 4);
  s.Write(GetParam().bytes);
  // The rows are read before CursorX, which settles an open sequence. A case must therefore be
  // complete by its last byte, or its last cell would be missing here.
  EXPECT_EQ(Rows(s), GetParam().rows);
  EXPECT_EQ(s.CursorX(), GetParam().x);
  EXPECT_EQ(s.CursorY(), GetParam().y);
}

// Runs of plain text are placed in one go: a byte at a time shows the same.
TEST_P(CharacterRules, ByteByByteShowsTheSame) {
  Screen s(10, 4);
  // The view is given its length because a case may hold a zero byte. Sequences and wraps now span
  // many writes, so the screen must carry its state from one call to the next.
  for (char b : GetParam().bytes) s.Write(std::string_view(&b, 1));
  EXPECT_EQ(Rows(s), GetParam().rows);
  EXPECT_EQ(s.CursorX(), GetParam().x);
  EXPECT_EQ(s.CursorY(), GetParam().y);
}

// Columns are 10 and rows 4. The 31 characters of LongRunWrapsRowByRow fill three rows and put "u"
// on row 4, leaving the cursor at 2,4. In ScrollAtBottom the fourth line end pushes "1" out of
// view. In SurrogateIsLatin1 the three bytes are refused as one character and take three cells: ed
// and a0 as Latin-1, and 80, a C1 control, as the replacement character. OtherControlsIgnored
// passes the length 6 so that its zero byte is kept. Literals such as "a\x9b" "b" are split
// because a hex escape would swallow the "b".
INSTANTIATE_TEST_SUITE_P(
    Screen, CharacterRules,
    testing::Values(
        CharCase{"CrEndsTheLine", "ab\rcd", {"ab", "cd"}, 3, 2},
        CharCase{"LfIsIgnored", "ab\ncd\r\n", {"abcd"}, 1, 2},
        CharCase{"BackspaceBlanks", "abc\b", {"ab"}, 3, 1},
        CharCase{"BackspaceThenOverwrite", "abc\b\bX", {"aX"}, 3, 1},
        CharCase{"BackspaceStopsAtColumnOne", "\b\ba", {"a"}, 2, 1},
        CharCase{"BellTakesNoCell", "a\ab", {"ab"}, 3, 1},
        CharCase{"OtherControlsIgnored", std::string("a\x01\x1b\t\x00z", 6), {"az"}, 3, 1},
        CharCase{"WrapAfterLastColumn", "0123456789ab", {"0123456789", "ab"}, 3, 2},
        CharCase{"LongRunWrapsRowByRow", "0123456789abcdefghijklmnopqrstu",
                 {"0123456789", "abcdefghij", "klmnopqrst", "u"}, 2, 4},
        CharCase{"Utf8InsideARun", "abcdefgh\xc3\xa9ijklmnop", {"abcdefgh\xc3\xa9i", "jklmnop"}, 8, 2},
        CharCase{"FullRowWrapsAtOnce", "0123456789", {"0123456789"}, 1, 2},
        CharCase{"ScrollAtBottom", "1\r2\r3\r4\r5", {"2", "3", "4", "5"}, 2, 4},
        CharCase{"Utf8IsOneCell", "\xc3\xa9t\xc3\xa9", {"\xc3\xa9t\xc3\xa9"}, 4, 1},
        CharCase{"FourByteUtf8", "\xf0\x9f\x98\x80!", {"\xf0\x9f\x98\x80!"}, 3, 1},
        CharCase{"LoneByteIsLatin1", "caf\xe9!", {"caf\xc3\xa9!"}, 6, 1},
        CharCase{"BrokenSequenceIsLatin1", "\xc3z", {"\xc3\x83z"}, 3, 1},
        CharCase{"OverlongIsLatin1", "\xc0\xaf", {"\xc3\x80\xc2\xaf"}, 3, 1},
        CharCase{"SurrogateIsLatin1", "\xed\xa0\x80", {"\xc3\xad\xc2\xa0\xef\xbf\xbd"}, 4, 1},
        CharCase{"C1ByteReplaced", "a\x9b" "b", {"a\xef\xbf\xbd" "b"}, 4, 1},
        CharCase{"EncodedC1Replaced", "\xc2\x9b[", {"\xef\xbf\xbd["}, 3, 1},
        CharCase{"DelTakesACellReplaced", "a\x7f", {"a\xef\xbf\xbd"}, 3, 1},
        CharCase{"SequenceCutByControl", "\xe2\xa2\r", {"\xc3\xa2\xc2\xa2"}, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Screen, SequenceSpansWrites) {
  Screen s(10, 4);
  // None of the three bytes is a character alone: the euro sign takes its one cell only at the
  // third write, so the cursor ends in column 2.
  s.Write("\xe2");
  s.Write("\x82");
  s.Write("\xac");
  EXPECT_EQ(s.RowText(1), "\xe2\x82\xac");
  EXPECT_EQ(s.CursorX(), 2);
}

TEST(Screen, CursorQuestionSettlesAnOpenSequence) {
  Screen s(10, 4);
  s.Write("\xc3");
  // Asking for the cursor needs a definite answer, so the waiting lead byte is placed as Latin-1
  // first. The row is read after it for that reason.
  EXPECT_EQ(s.CursorX(), 2);
  EXPECT_EQ(s.RowText(1), "\xc3\x83");
}

struct MoveCase {
  int column, row, x, y;
};

// Column and row are clamped independently: -5,99 becomes 1,25 on the default 80 x 25 screen, and
// 81,25 becomes 80,25.
TEST(Screen, MovesAreClampedToTheVisibleScreen) {
  for (MoveCase c : {MoveCase{3, 2, 3, 2}, MoveCase{0, 0, 1, 1}, MoveCase{-5, 99, 1, 25},
                     MoveCase{81, 25, 80, 25}, MoveCase{80, 26, 80, 25}}) {
    Screen s;
    s.MoveTo(c.column, c.row);
    EXPECT_EQ(s.CursorX(), c.x) << c.column << "," << c.row;
    EXPECT_EQ(s.CursorY(), c.y) << c.column << "," << c.row;
  }
}

struct EraseCase {
  const char* name;
  // A pointer to the method lets one test body run each operation on the same starting screen.
  void (Screen::*erase)();
  std::vector<std::string> rows;
  int x, y;
};

class EraseOperations : public testing::TestWithParam<EraseCase> {};

TEST_P(EraseOperations, ClearTheirCells) {
  Screen s(5, 3);
  // Fills rows 1 and 2 by wrapping and leaves "klmn" on row 3. The last row is one short of full,
  // as a fifth character would wrap and scroll "abcde" away.
  s.Write("abcde" "fghij" "klmn");
  s.MoveTo(3, 2);  // on "h"
  (s.*GetParam().erase)();
  EXPECT_EQ(Rows(s), GetParam().rows);
  EXPECT_EQ(s.CursorX(), GetParam().x);
  EXPECT_EQ(s.CursorY(), GetParam().y);
}

// Erasing from the cursor blanks the "h" under it, while erasing to the cursor stops before it and
// leaves "  hij". Only ClearScreen moves the cursor, to 1,1.
INSTANTIATE_TEST_SUITE_P(
    Screen, EraseOperations,
    testing::Values(
        EraseCase{"ScreenFromCursor", &Screen::EraseScreenFromCursor, {"abcde", "fg"}, 3, 2},
        EraseCase{"ScreenToCursor", &Screen::EraseScreenToCursor, {"", "  hij", "klmn"}, 3, 2},
        EraseCase{"WholeScreen", &Screen::ClearScreen, {}, 1, 1},
        EraseCase{"LineFromCursor", &Screen::EraseLineFromCursor, {"abcde", "fg", "klmn"}, 3, 2},
        EraseCase{"LineToCursor", &Screen::EraseLineToCursor, {"abcde", "  hij", "klmn"}, 3, 2},
        EraseCase{"WholeLine", &Screen::EraseLine, {"abcde", "", "klmn"}, 3, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Screen, LargerBufferShowsTheRowsAroundTheCursor) {
  Screen s(80, 750);
  EXPECT_EQ(s.VisibleRows(), 25);
  for (int i = 1; i <= 30; ++i) s.Write("line " + std::to_string(i) + "\r");
  EXPECT_EQ(s.CursorY(), 25);
  EXPECT_EQ(s.RowText(1), "line 7");
  EXPECT_EQ(s.RowText(24), "line 30");
  s.MoveTo(1, 1);
  s.Write("X");
  EXPECT_EQ(s.RowText(1), "Xine 7");
  s.ClearScreen();
  EXPECT_EQ(s.CursorY(), 1);
  EXPECT_TRUE(s.RowBlank(1));
}

TEST(Screen, FullBufferScrolls) {
  Screen s(10, 30);
  // The 40 numbers and the empty cursor row need 41 rows. The buffer keeps the last 30 and the
  // view the last 25 of these, so the top visible row holds 17.
  for (int i = 1; i <= 40; ++i) s.Write(std::to_string(i) + "\r");
  EXPECT_EQ(s.RowText(1), "17");
  EXPECT_EQ(s.RowText(24), "40");
  EXPECT_EQ(s.CursorY(), 25);
}

TEST(Screen, ListenerHearsRowsLeftAndScrolls) {
  struct Log : Screen::Listener {
    std::string events;
    void LeavingRow(int row) override { events += "L" + std::to_string(row); }
    void Scrolled(int rows) override { events += "S" + std::to_string(rows); }
    void Beep() override { events += "B"; }
  } log;
  Screen s(4, 2);
  s.SetListener(&log);
  s.Write("ab\rcdefg\a");
  s.MoveTo(2, 2);  // same row: nothing
  s.MoveTo(1, 1);
  // "ab" and its line end give L1. "cdef" fills row 2, whose wrap gives L2 before S1: a row is
  // reported while its number still fits, ahead of the scroll. After the beep, only the move to
  // row 1 leaves row 2 again.
  EXPECT_EQ(log.events, "L1L2S1BL2");
}

}  // namespace
}  // namespace console
