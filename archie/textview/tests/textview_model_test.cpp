/*
 * Drives the text view model without a window. Text goes in through WriteText or AddLine; what
 * comes out is read as lines, scroll ranges, row parts, copied text and paint runs, or as the
 * requests a FakeSurface recorded. After a change of font or client size the tests call
 * UpdateMetrics before they read the scroller. Tables of cases share one view, so each case sets
 * its own text or selection first.
 */
#include "archie/textview/textview_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archie/textview/tests/fake_surface.h"

namespace {

using Lines = std::vector<std::string>;

class TextViewModelTest : public ::testing::Test {
 protected:
  TextViewModelTest() : view(surface, 1000) {
    view.SetFontMetrics(8, 16);
    view.SetClientSize(161, 161);  // pages of 19 columns and 9 lines
    view.UpdateMetrics(false);
  }
  void Write(const std::string& text) { view.WriteText(text); }
  void Select(int16_t aCol, int16_t aLine, int16_t cCol, int16_t cLine) {
    view.SetSelection({aCol, aLine}, {cCol, cLine});
  }

  // The surface is declared before the view because the view is constructed with it and must not
  // outlive it.
  FakeSurface surface;
  TextViewModel view;
};

struct WriteCase {
  const char* name;
  std::string text;
  Lines lines;
};

TEST_F(TextViewModelTest, WritesCharactersByTheLineRules) {
  // In "ab\n\b\bc" the line end opens an empty line, both backspaces find nothing to drop there,
  // and "c" lands on it. Of the control characters only codes below 32 are ignored, so 0x7f is
  // kept. The literal after \x1b is split because the "c" would otherwise be read as another hex
  // digit.
  const std::vector<WriteCase> cases = {
      {"300 characters without a line end", std::string(300, 'x'),
       {std::string(255, 'x'), std::string(45, 'x')}},
      {"exactly 255 stay on one line", std::string(255, 'y'), {std::string(255, 'y')}},
      {"backspace drops the last character", "abc\bd", {"abd"}},
      {"backspace does not join lines", "ab\n\b\bc", {"ab", "c"}},
      {"carriage return is ignored", "a\rb", {"ab"}},
      {"CR LF ends a line", "abc\r\n", {"abc", ""}},
      {"empty lines", "\n\n", {"", "", ""}},
      {"other control characters are ignored", "a\tb\x1b" "c\x01\x7f", {"abc\x7f"}},
      {"bytes 128..255 are printable", "\xe9\xff", {"\xe9\xff"}},
      {"nothing", "", {""}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    view.Clear();
    Write(c.text);
    EXPECT_EQ(ViewLines(view), c.lines);
  }
}

TEST_F(TextViewModelTest, LaterTextContinuesTheNewestLine) {
  // The line end leaves an open empty line, and the next two writes fill it.
  Write("abc\r\n");
  Write("de");
  Write("f\ng");
  EXPECT_EQ(ViewLines(view), (Lines{"abc", "def", "g"}));
}

TEST_F(TextViewModelTest, BellBeepsAndStoresNothing) {
  Write("a\ab\a");
  EXPECT_EQ(surface.beeps, 2);
  EXPECT_EQ(ViewLines(view), (Lines{"ab"}));
}

TEST_F(TextViewModelTest, FullRingPushesOutItsOldestLine) {
  for (int i = 1; i <= 1001; ++i) view.AddLine("line " + std::to_string(i));
  ASSERT_EQ(view.Count(), 1000);
  EXPECT_EQ(view.DisplayLine(0), "line 2");
  EXPECT_EQ(view.DisplayLine(999), "line 1001");
  EXPECT_EQ(view.ringStart, 1);
  // WriteText extends the newest line, wherever the ring put it.
  Write("!");
  EXPECT_EQ(view.DisplayLine(999), "line 1001!");

  view.Clear();
  EXPECT_EQ(view.ringStart, 0);
  Write("one\ntwo\nthree");
  EXPECT_EQ(ViewLines(view), (Lines{"one", "two", "three"}));
}

TEST_F(TextViewModelTest, SmallRingKeepsTheNewestLinesInOrder) {
  FakeSurface s;
  TextViewModel ring(s, 3);
  ring.WriteText(std::string_view("1\n2\n3\n4\n5"));
  EXPECT_EQ(ViewLines(ring), (Lines{"3", "4", "5"}));
}

TEST_F(TextViewModelTest, AddingALineRepaintsItsRowUntilTheRingIsFull) {
  FakeSurface s;
  TextViewModel ring(s, 3);
  ring.SetFontMetrics(8, 16);
  ring.SetClientSize(100, 100);
  ring.UpdateMetrics(false);
  // Drops the requests made by the metrics setup, so that only those of AddLine are counted.
  s.Forget();
  ring.AddLine("a");
  ring.AddLine("b");
  ASSERT_EQ(s.invalidated.size(), 2u);
  EXPECT_EQ(s.invalidated[1].top, 16);
  EXPECT_EQ(s.invalidated[1].height, 16);
  EXPECT_EQ(s.invalidated[1].width, 100);
  EXPECT_EQ(s.wholeRepaints, 0);
  ring.AddLine("c");
  ring.AddLine("d");
  // The fourth line pushes out the first and every row moves up, so repainting a single row would
  // not do.
  EXPECT_EQ(s.wholeRepaints, 1);
  EXPECT_EQ(s.updates, 4);
}

TEST_F(TextViewModelTest, ScrollRangesFollowTheWidestLineAndTheLineCount) {
  EXPECT_EQ(view.scroller.xPage, 19);
  EXPECT_EQ(view.scroller.yPage, 9);
  // The lines are 11 to 30 characters long, and the last line end opens an empty 21st line.
  for (int i = 0; i < 20; ++i) Write(std::string(std::size_t(i + 11), 'w') + "\n");
  EXPECT_EQ(view.maxWidth, 30);
  EXPECT_EQ(view.lineCount, 21);
  // A range is the count less the page less 1: 30 - 19 - 1 = 10 columns and 21 - 9 - 1 = 11 lines.
  EXPECT_EQ(view.scroller.xRange, 30 - 19 - 1);
  EXPECT_EQ(view.scroller.yRange, 21 - 9 - 1);

  // The last line can reach the bottom row, no further.
  EXPECT_TRUE(view.scroller.ScrollTo(100, 100));
  EXPECT_EQ(view.scroller.yPos, 11);
  EXPECT_EQ(view.scroller.xPos, 10);

  // A larger window: smaller ranges, the position clamped to them.
  view.SetClientSize(400, 300);
  view.UpdateMetrics(false);
  EXPECT_EQ(view.scroller.yRange, 21 - 17 - 1);
  EXPECT_EQ(view.scroller.yPos, 3);
  // The page is now 401 / 8 - 1 = 49 columns, wider than the longest line, so the negative result
  // becomes 0.
  EXPECT_EQ(view.scroller.xRange, 0);
  EXPECT_EQ(view.scroller.xPos, 0);

  view.Clear();
  EXPECT_EQ(view.maxWidth, 0);
  EXPECT_EQ(view.scroller.yRange, 0);
  EXPECT_EQ(view.scroller.yPos, 0);
}

TEST_F(TextViewModelTest, WidestLineRoundsDownPerLineAndUpOnRecount) {
  FakeSurface narrow(7);  // 7 pixels a character, units of 8
  TextViewModel v(narrow, 100);
  v.SetFontMetrics(8, 16);
  v.UpdateMetrics(false);
  v.AddLine(std::string(10, 'n'));  // 70 pixels
  // Adding a line divides 70 pixels by the unit of 8 and rounds down to 8; the full recount below
  // rounds 8.75 up to 9.
  EXPECT_EQ(v.maxWidth, 8);
  v.UpdateMetrics(true);
  EXPECT_EQ(v.maxWidth, 9);
  // Shrinking the newest line keeps the width it reached.
  v.WriteText(std::string_view("\b\b\b\b"));
  EXPECT_EQ(v.maxWidth, 9);
}

TEST_F(TextViewModelTest, SelectionSplitsRowsIntoThreeParts) {
  Write("hello\nworld!\nabc\n\nxy");
  struct Case {
    const char* name;
    SelectionPoint anchor, caret;
    std::vector<RowParts> rows;  // rows 0..4
  };
  auto P = [](int b, int s, int a) { return RowParts{b, s, a}; };
  // From {2, 0} to {3, 2}, "hello" splits into 2 and 3, "world!" is selected whole, and "abc" up
  // to column 3. Rows outside the selection count wholly as before. Columns past the end are cut
  // to the line's length, so {9, 0} selects nothing in row 0.
  const std::vector<Case> cases = {
      {"across three rows", {2, 0}, {3, 2}, {P(2, 3, 0), P(0, 6, 0), P(0, 3, 0), P(0, 0, 0), P(2, 0, 0)}},
      {"caret before anchor", {3, 2}, {2, 0}, {P(2, 3, 0), P(0, 6, 0), P(0, 3, 0), P(0, 0, 0), P(2, 0, 0)}},
      {"within one row", {4, 1}, {1, 1}, {P(5, 0, 0), P(1, 3, 2), P(3, 0, 0), P(0, 0, 0), P(2, 0, 0)}},
      {"empty", {3, 1}, {3, 1}, {P(5, 0, 0), P(3, 0, 3), P(3, 0, 0), P(0, 0, 0), P(2, 0, 0)}},
      {"columns beyond the line", {9, 0}, {20, 4}, {P(5, 0, 0), P(0, 6, 0), P(0, 3, 0), P(0, 0, 0), P(0, 2, 0)}},
      {"one row, columns beyond", {3, 2}, {40, 2}, {P(5, 0, 0), P(6, 0, 0), P(3, 0, 0), P(0, 0, 0), P(2, 0, 0)}},
      {"from above the text", {5, -3}, {1, 1}, {P(0, 5, 0), P(0, 1, 5), P(3, 0, 0), P(0, 0, 0), P(2, 0, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.SetSelection(c.anchor, c.caret);
    for (int row = 0; row < 5; ++row) {
      RowParts got = view.PartsOfRow(row);
      EXPECT_EQ((std::vector<int>{got.before, got.selected, got.after}),
                (std::vector<int>{c.rows[std::size_t(row)].before, c.rows[std::size_t(row)].selected,
                                  c.rows[std::size_t(row)].after}))
          << "row " << row;
    }
  }
}

TEST_F(TextViewModelTest, ClickTakesTheNearestBoundaryDragTheCharacterUnderTheMouse) {
  Write("abcdefghijklmnopqrstuvwxyz0123456789" + std::string(40, '-'));
  // Character k is drawn from x = 4 + 8k (half a unit of margin).
  struct Case {
    int x;
    PointerAction action;
    int col;
  };
  // A press rounds to the nearest boundary: x = 33 is 29 pixels into the text, 29 / 8 = 3.6, so
  // column 4. A drag takes the boundary after the character: x = 27 is 23 pixels in, on character
  // 2, so column 3. Past the end it is the line's length, 36 + 40 = 76.
  const std::vector<Case> cases = {
      {4 + 8 * 3 + 1, PointerAction::Press, 3},  // left half of "d": before it
      {4 + 8 * 3 + 5, PointerAction::Press, 4},  // right half: after it
      {4 + 8 * 3 + 1, PointerAction::Drag, 4},   // dragging over "d" takes it in
      {4 + 8 * 3 - 1, PointerAction::Drag, 3},   // still over "c"
      {0, PointerAction::Press, 0},
      {1000, PointerAction::Press, 76},
  };
  // Scrolled right by 5 columns, the same characters lie 40 pixels further left.
  for (int scrolled : {0, 5}) {
    SCOPED_TRACE(scrolled);
    view.scroller.ScrollTo(scrolled, 0);
    // Makes sure the scroll range did not clamp the position; otherwise the shifted x values below
    // would be wrong.
    ASSERT_EQ(view.scroller.xPos, scrolled);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.x);
      SelectionPoint p = view.PointAt(c.x - scrolled * 8, 0, c.action);
      EXPECT_EQ(p.col, c.col);
      EXPECT_EQ(p.line, 0);
    }
  }
  EXPECT_EQ(view.ColumnAt(5, 100), 0);  // no such row
  EXPECT_EQ(view.ColumnAt(-1, 100), 0);
  view.scroller.ScrollTo(0, 0);
  // y = 115 is in row 115 / 16 = 7. The text has one line only, so PointAt does not limit the line
  // to existing rows.
  EXPECT_EQ(view.PointAt(10, 16 * 7 + 3, PointerAction::Press).line, 7);
}

struct CopyCase {
  const char* name;
  SelectionPoint anchor, caret;
  std::string text;
};

TEST_F(TextViewModelTest, CopyTextEndsEveryRowWithCrLf) {
  Write("line one\nline two\nline three\nline four\n\nlast");
  // Each existing row from the first to the last of the selection gives its selected part and a CR
  // LF, even when that part is empty. From {0, -5} to {0, 1} that is all of row 0 and nothing of
  // row 1, hence two line ends; the rows above the text add nothing.
  const std::vector<CopyCase> cases = {
      {"empty selection on a line", {3, 1}, {3, 1}, "\r\n"},
      {"middle of line 2 to middle of line 4", {5, 1}, {4, 3}, "two\r\nline three\r\nline\r\n"},
      {"backwards", {4, 3}, {5, 1}, "two\r\nline three\r\nline\r\n"},
      {"an empty row in it", {0, 3}, {2, 5}, "line four\r\n\r\nla\r\n"},
      {"rows outside the text", {0, -5}, {0, 1}, "line one\r\n\r\n"},
      {"past the last row", {2, 5}, {9, 40}, "st\r\n"},
      {"columns beyond the line", {20, 0}, {30, 0}, "\r\n"},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    view.SetSelection(c.anchor, c.caret);
    EXPECT_EQ(view.CopyText(), c.text);
  }
  // Both ends lie below the six rows, so there is not even a line end.
  view.SetSelection({0, 10}, {0, 20});
  EXPECT_EQ(view.CopyText(), "");
}

TEST_F(TextViewModelTest, CopyTextStopsGrowingAt65280Bytes) {
  // No line ends are needed: a full line of 255 characters makes the next character start a new
  // one.
  for (int i = 0; i < 400; ++i) Write(std::string(255, char('a' + i % 26)));
  view.SetSelection({0, 0}, {255, 399});
  std::string text = view.CopyText();
  // Rows are added while fewer than 65280 bytes are collected.
  EXPECT_GE(text.size(), kCopyTextLimit);
  // A row takes 257 bytes with its CR LF. After 254 rows there are 65278, still under the limit,
  // so one more is added and the text ends at 65535.
  EXPECT_LT(text.size(), kCopyTextLimit + 257);
  std::string row = std::string(255, 'a') + "\r\n";
  EXPECT_EQ(text.substr(0, 257), row);
}

TEST_F(TextViewModelTest, PaintRunsPlaceTheThreePartsOfEachRow) {
  Write("hello\n\nworld");
  view.SetSelection({1, 0}, {3, 2});
  std::vector<PaintRun> runs = view.PaintRuns({0, 0, 161, 161});
  // Empty parts give no run: two for "hello", none for the empty row, two for "world". A run
  // starts at x = 4 + 8 * column, so "ld" at column 3 is at 28, and row 2 is at y = 32.
  ASSERT_EQ(runs.size(), 4u);
  auto Run = [](int32_t x, int32_t y, std::string_view t, bool s) { return PaintRun{x, y, t, s}; };
  const std::vector<PaintRun> expected = {Run(4, 0, "h", false), Run(12, 0, "ello", true),
                                          Run(4, 32, "wor", true), Run(28, 32, "ld", false)};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[i].x, expected[i].x);
    EXPECT_EQ(runs[i].y, expected[i].y);
    EXPECT_EQ(runs[i].text, expected[i].text);
    EXPECT_EQ(runs[i].selected, expected[i].selected);
  }
  // Only the rows the damaged rectangle touches.
  std::vector<PaintRun> third = view.PaintRuns({0, 33, 161, 2});
  ASSERT_EQ(third.size(), 2u);
  EXPECT_EQ(third[0].text, "wor");
}

TEST_F(TextViewModelTest, PaintRunsFollowTheScrollPosition) {
  for (int i = 0; i < 30; ++i) Write("row " + std::to_string(i) + std::string(30, '.') + "\n");
  view.scroller.ScrollTo(2, 10);
  std::vector<PaintRun> runs = view.PaintRuns({0, 0, 161, 10});
  ASSERT_EQ(runs.size(), 2u);  // the rows the rectangle touches, and the one below
  EXPECT_EQ(runs[0].text.substr(0, 6), "row 10");
  // Two columns to the right move the text 16 pixels left. The run still begins with column 0 and
  // has a negative x; it is not cut at the window's edge.
  EXPECT_EQ(runs[0].x, 4 - 16);
  EXPECT_EQ(runs[0].y, 0);
}

TEST_F(TextViewModelTest, MovingTheCaretRepaintsTheRowsItPasses) {
  Write("a\nb\nc\nd");
  Select(0, 0, 0, 0);
  // Leaves out the repaint of the first selection.
  surface.Forget();
  Select(0, 0, 1, 3);
  // The caret goes from row 0 to row 3, and one rectangle covers all four rows. Its width is that
  // of a full line of 255 characters, however short the text in them is.
  ASSERT_EQ(surface.invalidated.size(), 1u);
  EXPECT_EQ(surface.invalidated[0].top, 0);
  EXPECT_EQ(surface.invalidated[0].height, 4 * 16);
  EXPECT_EQ(surface.invalidated[0].width, 255 * 8);
}

}  // namespace
