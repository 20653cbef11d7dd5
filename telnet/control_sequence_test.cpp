/*
 * Runs ANSI sequences through a client with a scripted host and checks what they do to the cursor
 * and the cells. The cursor has no check of its own in the tables: each case appends a report
 * request, and the answer the host gets back tells the place. The erase cases also compare screen
 * rows. The last tests cover an ESC that starts no sequence and text that follows one.
 */
#include "telnet/control_sequence.h"

#include <gtest/gtest.h>

#include "telnet/testing/client.h"

namespace {

// Goes last in a stream, so the answer reflects everything before it.
const std::string kReport = "\x1b[6n";

// Row comes first here, while GotoXY and the case fields put the column first.
std::string Report(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "R";
}

struct MoveCase {
  const char* name;
  int column, row;  // where the cursor starts
  std::string sequence;
  int endColumn, endRow;
};

class CursorMoves : public testing::TestWithParam<MoveCase> {};

// The cursor's place is checked through the report the host gets back.
TEST_P(CursorMoves, EndWhereTheReportSays) {
  const MoveCase& c = GetParam();
  TestClient client;
  client.crt.GotoXY(c.column, c.row);
  client.RunWith(c.sequence + kReport);
  // A second send would mean that the sequence under test answered too; with none, the index below
  // would be invalid.
  ASSERT_EQ(client.host.sends().size(), 1u);
  EXPECT_EQ(client.host.sends()[0], Report(c.endRow, c.endColumn));
}

// Columns count on through the rows: column 90 of row 5 is column 10 of row 6, and 5 left of
// column 3 is -2, so 78 in the row above. Leaving the screen at the bottom gives 80, 25, at the
// top 1, 1. Parameters wrap at 256: 300 moves by 44, from 1 to 45. 5000 nines are 255 modulo 256,
// and column 1 + 255 = 256 is three rows of 80 and 16 more.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CursorMoves,
    testing::Values(
        MoveCase{"ReportAtHome", 1, 1, "", 1, 1},
        MoveCase{"HomeWithoutParameters", 30, 12, "\x1b[H", 1, 1},
        MoveCase{"HomeWithEmptyParameters", 30, 12, "\x1b[;H", 1, 1},
        MoveCase{"PositionRowColumn", 1, 1, "\x1b[7;33H", 33, 7},
        MoveCase{"PositionRowOnly", 9, 9, "\x1b[4H", 1, 4},
        MoveCase{"PositionColumnWrapsIntoNextRow", 1, 1, "\x1b[5;90H", 10, 6},
        MoveCase{"PositionPastLastRow", 1, 1, "\x1b[40;3H", 80, 25},
        MoveCase{"UpPastTopResetsColumn", 7, 2, "\x1b[3A", 1, 1},
        MoveCase{"UpDefaultsToOne", 7, 2, "\x1b[A", 7, 1},
        MoveCase{"UpZeroMeansOne", 7, 2, "\x1b[0A", 7, 1},
        MoveCase{"DownPastBottom", 7, 20, "\x1b[30B", 80, 25},
        MoveCase{"DownDefault", 7, 20, "\x1b[B", 7, 21},
        MoveCase{"RightWrapsToNextRow", 75, 4, "\x1b[10C", 5, 5},
        MoveCase{"RightFromLastCell", 80, 25, "\x1b[C", 80, 25},
        MoveCase{"LeftWrapsToRowAbove", 3, 5, "\x1b[5D", 78, 4},
        MoveCase{"LeftPastFirstCell", 1, 1, "\x1b[D", 1, 1},
        MoveCase{"ParameterIsModulo256", 1, 1, "\x1b[300C", 45, 1},
        MoveCase{"ParameterOf256IsDefault", 1, 3, "\x1b[256C", 2, 3},
        MoveCase{"QuestionMarksAreSkipped", 1, 1, "\x1b[?3;?4H", 4, 3},
        MoveCase{"ModeSequenceIgnored", 12, 3, "\x1b[?25h\x1b[?25l\x1b[1;31m", 12, 3},
        MoveCase{"UnknownFinalIgnored", 12, 3, "\x1b[5z", 12, 3},
        MoveCase{"ElevenParametersFinalActs", 1, 1, "\x1b[2;3;4;5;6;7;8;9;10;11;12H", 3, 2},
        MoveCase{"ThousandsOfDigits", 1, 1, "\x1b[" + std::string(5000, '9') + "C", 16, 4},
        MoveCase{"ThousandsOfParameters", 1, 1,
                 "\x1b[" + [] {
                   // 3000 parameters are far more than kMaxParameters; the first two still place
                   // the cursor at 3, 3.
                   std::string p;
                   for (int i = 0; i < 3000; ++i) p += "3;";
                   return p;
                 }() + "H",
                 3, 3}),
    [](const auto& info) { return info.param.name; });

TEST(CursorReport, OnlySixAsks) {
  TestClient client;
  client.RunWith("\x1b[5n\x1b[n\x1b[0n\x1b[262n");
  EXPECT_EQ(client.host.sent(), Report(1, 1));  // 262 is 6 modulo 256
}

TEST(CursorReport, FollowsTextWritten) {
  TestClient client;
  // The line break leads to row 2, column 1; the tab fills eight cells up to column 9, and x moves
  // on to 10.
  client.RunWith("abc\r\n\tx" + kReport);
  EXPECT_EQ(client.host.sent(), Report(2, 10));
}

// A screen full of letters, the cursor at column 5 of row 3.
struct EraseCase {
  const char* name;
  std::string sequence;
  // Expected text after the erase, without trailing blanks, so a cleared row is empty.
  std::string row2, row3, row4;
  int column, row;
};

class Erasing : public testing::TestWithParam<EraseCase> {};

TEST_P(Erasing, ClearsTheCellsAndKeepsTheCursor) {
  const EraseCase& c = GetParam();
  TestClient client;
  for (int row = 1; row <= 4; ++row) {
    client.crt.GotoXY(1, row);
    client.crt.Write("abcdefgh");
  }
  client.crt.GotoXY(5, 3);
  client.RunWith(c.sequence + kReport);
  EXPECT_EQ(client.Row(2), c.row2);
  EXPECT_EQ(client.Row(3), c.row3);
  EXPECT_EQ(client.Row(4), c.row4);
  EXPECT_EQ(client.host.sent(), Report(c.row, c.column));
}

// Column 5 holds the e. Erasing from the cursor takes it, erasing up to the cursor leaves it,
// hence four blanks before efgh. Clearing the whole screen is the one case that moves the cursor,
// to 1, 1.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Erasing,
    testing::Values(EraseCase{"ScreenFromCursor", "\x1b[J", "abcdefgh", "abcd", "", 5, 3},
                    EraseCase{"ScreenFromCursorZero", "\x1b[0J", "abcdefgh", "abcd", "", 5, 3},
                    EraseCase{"ScreenToCursor", "\x1b[1J", "", "    efgh", "abcdefgh", 5, 3},
                    EraseCase{"WholeScreen", "\x1b[2J", "", "", "", 1, 1},
                    EraseCase{"ScreenOtherValue", "\x1b[3J", "abcdefgh", "abcdefgh", "abcdefgh", 5, 3},
                    EraseCase{"LineFromCursor", "\x1b[K", "abcdefgh", "abcd", "abcdefgh", 5, 3},
                    EraseCase{"LineToCursor", "\x1b[1K", "abcdefgh", "    efgh", "abcdefgh", 5, 3},
                    EraseCase{"WholeLine", "\x1b[2K", "abcdefgh", "", "abcdefgh", 5, 3},
                    EraseCase{"LineOtherValue", "\x1b[9K", "abcdefgh", "abcdefgh", "abcdefgh", 5, 3}),
    [](const auto& info) { return info.param.name; });

TEST(Escape, FollowedByAnotherByteIsShownAsText) {
  TestClient client;
  // Just the byte right after ESC is handled with it; the B after the bracket is ordinary text.
  client.RunWith("a\x1bZb\x1b(B");
  EXPECT_EQ(client.Row(1), "a<esc>Zb<esc>(B");
  EXPECT_TRUE(client.host.sends().empty());
}

TEST(Escape, TextAfterASequenceGoesOnAtTheNewPlace) {
  TestClient client;
  // Writing starts at column 5, so row 3 begins with four blanks.
  client.RunWith("\x1b[3;5Hxy\x1b[1;1Hz");
  EXPECT_EQ(client.Row(1), "z");
  EXPECT_EQ(client.Row(3), "    xy");
}

}  // namespace
