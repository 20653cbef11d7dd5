#include "platform/console/terminal_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace console {
namespace {

// Just enough of a VT100 to run the renderer's output: text with pending wrap,
// CR, LF (scrolling into a history at the bottom; a carriage return first when
// the tty's output processing turns LF into CR LF), CUP, EL, ED, cursor
// visibility. Any other control byte reaching it is a fault.
class MiniTerminal {
 public:
  MiniTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
    screen_.assign(rows, std::u32string(columns, U' '));
  }

  void Feed(const std::string& bytes) {
    std::u32string chars = Decode(bytes);
    for (size_t i = 0; i < chars.size(); ++i) {
      char32_t c = chars[i];
      if (c == 0x1b) {
        ASSERT_LT(i + 1, chars.size());
        ASSERT_EQ(chars[i + 1], U'[');
        std::string params;
        i += 2;
        while (i < chars.size() && (chars[i] < 0x40 || chars[i] > 0x7e)) params.push_back(char(chars[i++]));
        ASSERT_LT(i, chars.size());
        Csi(params, char(chars[i]));
      } else if (c == '\r') {
        col_ = 0;
        wrap_ = false;
      } else if (c == '\n') {
        if (lineFeedReturns) col_ = 0;
        LineFeed();
      } else if (c == '\a') {
        ++bells;
      } else {
        ASSERT_GE(c, 0x20u) << "control byte " << int(c);
        ASSERT_FALSE(c >= 0x7f && c <= 0x9f) << "C1 or DEL " << int(c);
        if (wrap_) {
          col_ = 0;
          LineFeed();
        }
        screen_[row_][col_] = c;
        if (col_ == columns_ - 1) wrap_ = true;
        else ++col_;
      }
    }
  }

  // As tmux does: a shorter terminal keeps the cursor's row, its top rows going
  // into the history; a taller one takes rows back from the history.
  void Resize(int rows, int columns) {
    for (std::u32string& r : screen_) r.resize(columns, U' ');
    while (int(screen_.size()) > rows) {
      if (row_ >= rows) {
        history.push_back(Row(1));
        screen_.erase(screen_.begin());
        --row_;
      } else {
        screen_.pop_back();
      }
    }
    while (int(screen_.size()) < rows) {
      if (history.empty()) {
        screen_.push_back(std::u32string(columns, U' '));
        continue;
      }
      std::u32string back = Decode(history.back());
      history.pop_back();
      back.resize(columns, U' ');
      screen_.insert(screen_.begin(), back);
      ++row_;
    }
    rows_ = rows;
    columns_ = columns;
    col_ = std::min(col_, columns - 1);
    wrap_ = false;
  }

  std::string Row(int row) const {  // 1-based, trailing blanks removed
    std::u32string r = screen_[row - 1];
    while (!r.empty() && r.back() == U' ') r.pop_back();
    std::string text;
    for (char32_t c : r) AppendUtf8(c, text);
    return text;
  }
  int CursorRow() const { return row_ + 1; }
  int CursorColumn() const { return col_ + 1; }
  std::vector<std::string> history;
  bool lineFeedReturns = false;
  bool cursorVisible = true;
  int bells = 0;

 private:
  static std::u32string Decode(const std::string& bytes) {
    std::u32string chars;
    for (size_t i = 0; i < bytes.size();) {
      uint8_t b = uint8_t(bytes[i]);
      int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
      for (int k = 1; k < n; ++k) c = (c << 6) | (uint8_t(bytes[i + k]) & 0x3F);
      i += n;
      chars.push_back(c);
    }
    return chars;
  }
  void LineFeed() {
    wrap_ = false;
    if (row_ < rows_ - 1) {
      ++row_;
      return;
    }
    std::string top;
    for (char32_t c : screen_[0]) AppendUtf8(c, top);
    while (!top.empty() && top.back() == ' ') top.pop_back();
    history.push_back(top);
    screen_.erase(screen_.begin());
    screen_.push_back(std::u32string(columns_, U' '));
  }
  void Csi(const std::string& params, char final) {
    wrap_ = false;
    if (params == "?25" && (final == 'l' || final == 'h')) {
      cursorVisible = final == 'h';
      return;
    }
    int a = 0, b = 0;
    size_t semi = params.find(';');
    if (!params.empty()) a = std::stoi(params.substr(0, semi));
    if (semi != std::string::npos) b = std::stoi(params.substr(semi + 1));
    switch (final) {
      case 'H':
        row_ = std::clamp(a == 0 ? 0 : a - 1, 0, rows_ - 1);
        col_ = std::clamp(b == 0 ? 0 : b - 1, 0, columns_ - 1);
        return;
      case 'K':
        ASSERT_EQ(params, "");
        std::fill(screen_[row_].begin() + col_, screen_[row_].end(), U' ');
        return;
      case 'J':
        ASSERT_EQ(params, "");
        std::fill(screen_[row_].begin() + col_, screen_[row_].end(), U' ');
        for (int r = row_ + 1; r < rows_; ++r) screen_[r].assign(columns_, U' ');
        return;
      default:
        FAIL() << "unexpected sequence " << params << final;
    }
  }

  int rows_, columns_;
  std::vector<std::u32string> screen_;
  int row_ = 0, col_ = 0;
  bool wrap_ = false;
};

// The screen model, a renderer and a terminal showing its output. The part of
// the screen that a small terminal should show is followed beside the renderer.
struct Rig : Screen::Listener {
  Rig(int termRows, int termColumns, int startRow, int columns = 80, int bufferRows = 25,
      bool lineFeedReturns = false)
      : screen(columns, bufferRows), renderer(screen), term(termRows, termColumns) {
    screen.SetListener(this);
    renderer.SetLineFeedReturns(lineFeedReturns);
    term.lineFeedReturns = lineFeedReturns;
    renderer.SetTerminalSize(termRows, termColumns);
    renderer.SetOrigin(startRow);
    window.SetSize(termRows, termColumns, 1);
    termColumns_ = termColumns;
    termRows_ = termRows;
    // Where the terminal's cursor starts.
    term.Feed("\x1b[" + std::to_string(startRow) + "H");
  }
  void LeavingRow(int row) override {
    window.Follow(row);
    renderer.LeavingRow(row);
  }
  void BeforeScroll() override { renderer.BeforeScroll(); }
  void Scrolled(int rows) override { renderer.Scrolled(rows); }
  void Beep() override { renderer.Beep(); }

  void Show() {
    renderer.Render();
    term.Feed(renderer.Take());
  }
  // The terminal changes its size as terminals do, then the renderer hears of
  // it; false when the size stayed.
  bool Resize(int rows, int columns) {
    bool changed = rows != termRows_ || columns != termColumns_;
    term.Resize(rows, columns);
    termRows_ = rows;
    termColumns_ = columns;
    renderer.Resize(rows, columns);
    if (changed) window.SetSize(rows, columns, screen.CursorY());
    Show();
    return changed;
  }
  // A model row as a terminal of this width shows it from the column after `left`.
  std::string Expected(int row, int left) const {
    // Characters the terminal would show two cells wide are drawn replaced.
    std::string expected;
    for (int x = left + 1; x <= screen.Columns() && x <= left + termColumns_; ++x) {
      Char c = screen.Row(row)[x - 1];
      AppendUtf8(TerminalWidth(c) == 1 ? c : kReplacement, expected);
    }
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    return expected;
  }
  // The terminal shows the model's visible rows below some origin, with the
  // cursor on the model's. A terminal shorter than the screen whose rows are
  // all in use shows exactly its window; with `whole`, every row outside the
  // screen is blank.
  void ExpectSame(const std::string& context, bool whole = false) {
    int origin = term.CursorRow() - screen.CursorY() + 1;
    int left = screen.CursorX() - term.CursorColumn();
    window.Follow(screen.CursorY());
    EXPECT_EQ(left, window.Left(screen.CursorX())) << context;
    bool shortTerminal = termRows_ < screen.VisibleRows();
    if (shortTerminal && (whole || LastUsedRow() > termRows_)) {
      EXPECT_EQ(origin, 2 - window.Top()) << context;
    }
    if (!shortTerminal) {
      ASSERT_GE(origin, 1) << context;
    }
    for (int termRow = 1; termRow <= termRows_; ++termRow) {
      int row = termRow - origin + 1;
      if (row < 1 && !whole) continue;
      std::string expected = row >= 1 && row <= screen.VisibleRows() ? Expected(row, left) : "";
      EXPECT_EQ(term.Row(termRow), expected) << context << " terminal row " << termRow;
    }
    // A terminal as tall as the screen has not taken the rows below its bottom yet: they are empty.
    for (int row = termRows_ - origin + 2; !shortTerminal && row <= screen.VisibleRows(); ++row) {
      EXPECT_TRUE(screen.RowBlank(row)) << context << " row " << row;
    }
  }
  int LastUsedRow() const {
    int row = screen.VisibleRows();
    while (row > 1 && screen.RowBlank(row)) --row;
    return row;
  }
  Screen screen;
  TerminalRenderer renderer;
  ScreenWindow window;
  MiniTerminal term;
  int termColumns_, termRows_;
};

struct Geometry {
  int termRows, termColumns, bufferRows;
};

class RandomWork : public testing::TestWithParam<Geometry> {};

INSTANTIATE_TEST_SUITE_P(TerminalRenderer, RandomWork,
                         testing::Values(Geometry{25, 80, 25}, Geometry{25, 80, 750},
                                         Geometry{40, 100, 25}, Geometry{30, 80, 40},
                                         Geometry{24, 80, 25}, Geometry{15, 60, 25},
                                         Geometry{15, 60, 750}, Geometry{20, 100, 25},
                                         Geometry{30, 50, 25}));

// Text, line ends, erases, moves, bursts of lines that scroll several rows in
// one frame, and now and then a resize, drawn at random moments; on a terminal
// that takes "\r\n" and on one whose output processing adds the "\r".
TEST_P(RandomWork, ShowsTheModel) {
  const Geometry g = GetParam();
  std::mt19937 rng(20261220);
  std::string burst;
  for (int i = 0; i < 30; ++i) burst += "burst " + std::to_string(i) + "\r";
  const std::string pieces[] = {"hello", "\r", "\r\n", "\b", "x", "\xc3\xa9", "\xe4\xb8\xad", "\x9b",
                                "0123456789012345678901234567890123456789", "\a", "  ", "\xf0\x9f\x98\x80",
                                burst};
  const Geometry sizes[] = {g, {24, 80, 0}, {15, 60, 0}, {30, 100, 0}};
  for (int round = 0; round < 80; ++round) {
    int startRow = 1 + int(rng() % g.termRows);
    Rig rig(g.termRows, g.termColumns, startRow, 80, g.bufferRows, round % 2 == 1);
    for (int step = 0; step < 200; ++step) {
      std::string context = "round " + std::to_string(round) + " step " + std::to_string(step);
      switch (rng() % 12) {
        case 0: rig.screen.MoveTo(1 + int(rng() % 80), 1 + int(rng() % 25)); break;
        case 1: {
          void (Screen::*erase[])() = {&Screen::EraseScreenFromCursor, &Screen::EraseScreenToCursor,
                                       &Screen::EraseLineFromCursor, &Screen::EraseLineToCursor,
                                       &Screen::EraseLine, &Screen::ClearScreen};
          (rig.screen.*erase[rng() % 6])();
          break;
        }
        case 2:
          if (rng() % 8 == 0) {
            const Geometry& size = sizes[rng() % std::size(sizes)];
            rig.ExpectSame(context + " resized", rig.Resize(size.termRows, size.termColumns));
            if (testing::Test::HasFailure()) return;
          }
          break;
        default: rig.screen.Write(pieces[rng() % std::size(pieces)]); break;
      }
      if (rng() % 4 == 0) {
        rig.Show();
        rig.ExpectSame(context);
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

// Lines that scroll the screen and a cursor move or a clear arriving in the same frame.
TEST(TerminalRenderer, ScrollsAndWhatFollowsThemInOneFrame) {
  auto line = [](int i) { return std::string(i < 10 ? "r0" : "r") + std::to_string(i); };
  struct Case {
    std::string name;
    void (*after)(Screen&);
    std::vector<std::string> rows;  // the terminal's 25 rows, trailing blanks removed
  };
  std::vector<std::string> upRows, clearRows(25, "");
  for (int i = 6; i < 30; ++i) upRows.push_back(line(i));
  upRows.push_back("");
  clearRows[0] = "TOP";
  const Case cases[] = {
      {"cursor up", [](Screen& s) { s.MoveTo(s.CursorX(), s.CursorY() - 1); }, upRows},
      {"clear and home",
       [](Screen& s) {
         s.ClearScreen();
         s.MoveTo(1, 1);
         s.Write("TOP");
       },
       clearRows},
  };
  for (const Case& c : cases) {
    Rig rig(25, 80, 1);
    for (int i = 0; i < 30; ++i) rig.screen.Write(line(i) + "\r");
    c.after(rig.screen);
    rig.Show();
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(rig.term.Row(row), c.rows[row - 1]) << c.name << " row " << row;
    }
    rig.ExpectSame(c.name);
  }
}

TEST(TerminalRenderer, OutputFollowsWhatWasThereAndScrollsIntoHistory) {
  struct Case {
    int termRows, termColumns, startRow;
  };
  for (const Case& c : {Case{25, 80, 10}, Case{40, 80, 10}, Case{24, 80, 10}, Case{15, 60, 3}}) {
    std::string size = std::to_string(c.termColumns) + "x" + std::to_string(c.termRows);
    Rig rig(c.termRows, c.termColumns, c.startRow);
    for (int i = 1; i <= 100; ++i) {
      rig.screen.Write("line " + std::to_string(i) + "\r");
      if (i % 9 == 0) rig.Show();
    }
    rig.Show();
    rig.ExpectSame(size + " after 100 lines");
    // Every line went through the terminal: the first ones are in its history.
    std::vector<std::string> all = rig.term.history;
    for (int r = 1; r <= c.termRows; ++r) all.push_back(rig.term.Row(r));
    std::vector<std::string> lines;
    for (const std::string& l : all)
      if (l.rfind("line ", 0) == 0) lines.push_back(l);
    ASSERT_EQ(lines.size(), 100u) << size;
    for (int i = 1; i <= 100; ++i) EXPECT_EQ(lines[i - 1], "line " + std::to_string(i)) << size;
  }
}

// A terminal shorter than the screen shows the rows around the cursor, moving
// only when the cursor leaves them, and is redrawn when it moves.
TEST(TerminalRenderer, ShortTerminalFollowsTheCursor) {
  Rig rig(10, 80, 1);
  for (int row = 1; row <= 25; ++row) {
    rig.screen.MoveTo(1, row);
    rig.screen.Write("row " + std::to_string(row));
  }
  struct Step {
    int row, top;  // the cursor goes to the row: the terminal shows from that top
  };
  for (const Step& step : {Step{25, 16}, Step{20, 16}, Step{12, 12}, Step{1, 1}, Step{10, 1}, Step{11, 2}}) {
    rig.screen.MoveTo(3, step.row);
    rig.Show();
    EXPECT_EQ(rig.term.Row(1), "row " + std::to_string(step.top)) << "to row " << step.row;
    rig.ExpectSame("to row " + std::to_string(step.row));
  }
  // Lines written at the bottom scroll the terminal: only the rows that leave
  // the screen went into its history, once each.
  rig.screen.MoveTo(1, 25);
  rig.screen.Write("\rnew 1\rnew 2\r");
  rig.Show();
  rig.ExpectSame("after new lines");
  EXPECT_EQ(rig.term.Row(10), "");
  EXPECT_EQ(rig.term.Row(9), "new 2");
  std::vector<std::string> history;
  for (const std::string& l : rig.term.history)
    if (!l.empty()) history.push_back(l);
  EXPECT_EQ(history, (std::vector<std::string>{"row 1", "row 2", "row 3", "row 4", "row 5", "row 6", "row 7",
                                               "row 8", "row 9", "row 10", "row 11", "row 12", "row 13",
                                               "row 14", "row 15", "row 16", "row 17", "row 18"}));
}

TEST(TerminalRenderer, TakesRowsOnlyWhenUsed) {
  Rig rig(25, 80, 3);
  rig.term.Feed("\x1b[1Hprompt$ run\x1b[3H");
  rig.screen.Write("one\r");
  rig.Show();
  EXPECT_EQ(rig.term.Row(1), "prompt$ run");
  EXPECT_EQ(rig.term.Row(3), "one");
  EXPECT_EQ(rig.term.CursorRow(), 4);
  EXPECT_TRUE(rig.term.history.empty());
  rig.screen.MoveTo(1, 25);  // a full screen is needed now: the terminal scrolls
  rig.screen.Write("bottom");
  rig.Show();
  rig.ExpectSame("bottom");
  EXPECT_EQ(rig.term.Row(25), "bottom");
  EXPECT_EQ(rig.term.Row(1), "one");
  ASSERT_EQ(rig.term.history.size(), 2u);
  EXPECT_EQ(rig.term.history[0], "prompt$ run");
}

// A stream of lines scrolling through the bottom row reaches the terminal as
// the lines with one line end each, in either form of line end; the line
// before them was drawn by an earlier frame.
TEST(TerminalRenderer, LinesScrollInWithOneLineEndEach) {
  struct Case {
    bool lineFeedReturns;
    std::string lineEnd;
  };
  for (const Case& c : {Case{false, "\r\n"}, Case{true, "\n"}}) {
    Rig rig(25, 80, 1, 80, 25, c.lineFeedReturns);
    for (int i = 0; i < 30; ++i) rig.screen.Write("before\r");
    rig.screen.Write("earlier");
    rig.Show();
    std::string lines, expected;
    for (int i = 0; i < 60; ++i) {
      std::string line = "line " + std::to_string(i) + std::string(i, '.');
      line.resize(std::min<size_t>(line.size(), 79));
      lines += "\r" + line;
      expected += c.lineEnd + line;
    }
    rig.screen.Write(lines);
    rig.renderer.Render();
    std::string out = rig.renderer.Take();
    rig.term.Feed(out);
    EXPECT_EQ(out, expected) << c.lineFeedReturns;
    rig.ExpectSame("lines");
    EXPECT_EQ(rig.term.history.size(), 30u + 60u - 24u);
  }
}

TEST(TerminalRenderer, FinishLeavesTheCursorBelowTheOutput) {
  struct Case {
    std::string text;
    int cursorRow;
  };
  for (const Case& c : {Case{"done\r", 2}, Case{"half", 2}, Case{"a\r\rb\x1b", 4}}) {
    Rig rig(25, 80, 1);
    rig.screen.Write(c.text);
    rig.screen.MoveTo(1, 1);
    rig.renderer.SetCursorVisible(false);
    rig.Show();
    EXPECT_FALSE(rig.term.cursorVisible);
    rig.renderer.Finish();
    rig.term.Feed(rig.renderer.Take());
    EXPECT_EQ(rig.term.CursorRow(), c.cursorRow) << c.text;
    EXPECT_EQ(rig.term.CursorColumn(), 1);
    EXPECT_TRUE(rig.term.cursorVisible);
  }
}

TEST(TerminalRenderer, LargerBufferAndOtherTerminalSizes) {
  struct Case {
    int termRows, termColumns, bufferRows;
  };
  for (const Case& c : {Case{25, 80, 750}, Case{40, 120, 25}, Case{25, 60, 25}}) {
    Rig rig(c.termRows, c.termColumns, 1, 80, c.bufferRows);
    for (int i = 1; i <= 60; ++i) {
      rig.screen.Write(std::string(i % 90, char('a' + i % 26)) + "\r");
      if (i % 7 == 0) rig.Show();
    }
    rig.screen.MoveTo(5, 3);
    rig.screen.EraseLine();
    rig.Show();
    rig.ExpectSame(std::to_string(c.termColumns) + "x" + std::to_string(c.termRows));
  }
}

TEST(TerminalRenderer, DrawsOnlyWhatChanged) {
  Rig rig(25, 80, 1);
  rig.screen.Write(std::string(70, 'x') + "\r");
  rig.Show();
  rig.screen.MoveTo(10, 1);
  rig.screen.Write("y");
  rig.renderer.Render();
  EXPECT_EQ(rig.renderer.Take(), "\x1b[1;10Hy");
  rig.renderer.Render();
  EXPECT_EQ(rig.renderer.Take(), "");
  EXPECT_FALSE(rig.renderer.Dirty());
}

TEST(TerminalRenderer, NewBufferStartsBelowWhatWasShown) {
  Rig rig(25, 80, 1);
  rig.screen.Write("banner\rHost : ");
  rig.Show();
  rig.renderer.Restart();
  rig.screen.SetSize(80, 750);
  rig.screen.Write("next");
  rig.Show();
  EXPECT_EQ(rig.term.Row(1), "banner");
  EXPECT_EQ(rig.term.Row(2), "Host :");
  EXPECT_EQ(rig.term.Row(3), "next");
  rig.ExpectSame("after the new buffer");
}

// Stopped and continued at the same size: the shell wrote over the screen meanwhile, on rows
// with text and on a blank one between them, and moved the cursor. The screen is drawn whole
// again in place.
TEST(TerminalRenderer, ContinuedAtTheSameSizeDrawsTheScreenAgain) {
  Rig rig(25, 80, 1);
  rig.screen.Write("first\rsecond\r\rfourth");
  rig.Show();
  rig.ExpectSame("before the stop", true);
  rig.term.Feed("\x1b[1;1Hzsh: suspended  tollan\x1b[3;1Hjunk\x1b[4;1H$ fg\x1b[2;3H");
  EXPECT_FALSE(rig.Resize(25, 80));
  rig.ExpectSame("after the continue", true);
  EXPECT_EQ(rig.term.Row(1), "first");
  EXPECT_EQ(rig.term.Row(3), "");
  EXPECT_EQ(rig.term.Row(4), "fourth");
}

TEST(TerminalRenderer, BeepRingsOnce) {
  Rig rig(25, 80, 1);
  rig.screen.Write("\a\a");
  rig.Show();
  rig.Show();
  EXPECT_EQ(rig.term.bells, 1);
}

}  // namespace
}  // namespace console
