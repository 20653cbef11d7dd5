#pragma once
// The text view without its window: the ring of lines, the widest line and the
// scroll ranges, the selection and the text it copies. The window draws what
// PaintRuns gives, turns mouse positions into selection points with PointAt,
// and reports its font metrics and client size; the model tells it through a
// TextViewSurface what to repaint.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archie/textview/scroll_state.h"
#include "netlib/text.h"

// A rectangle of the client area, in pixels.
struct ViewRect {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

// What the model needs of the window it is shown in.
class TextViewSurface {
 public:
  virtual ~TextViewSurface() = default;
  virtual int32_t TextWidth(std::string_view text) = 0;  // pixels, in the view's font
  virtual void Invalidate(const ViewRect& area) = 0;      // repaint that part later
  virtual void InvalidateAll() = 0;
  virtual void UpdateNow() = 0;         // paint what is invalid, now
  virtual void ScrollerChanged() = 0;   // position or ranges changed: scroll bars, contents
  virtual void Beep() = 0;
};

struct SelectionPoint {
  int16_t col = 0;   // 0 = before the first character
  int16_t line = 0;  // display line; may lie outside the lines held
};

// A display row split by the selection: characters before it, in it, after it.
struct RowParts {
  int32_t before = 0, selected = 0, after = 0;
};

// One piece of text to draw at (x, y), the top left corner, in client pixels.
struct PaintRun {
  int32_t x = 0, y = 0;
  std::string_view text;  // valid until the lines change
  bool selected = false;
};

// Where in a character the mouse counts: pressing takes the nearest boundary,
// dragging takes in the character under the mouse.
enum class PointerAction { Press, Drag };

constexpr std::size_t kCopyTextLimit = 65280;

class TextViewModel {
 public:
  TextViewModel(TextViewSurface& surface, int16_t capacity);

  // Lines.
  void Clear();
  // Printable characters (32..255) extend the newest line, up to 255 of them;
  // LF starts a new line, BS drops a character, BEL beeps, the rest is ignored.
  void WriteText(const char* text, uint16_t count);
  void WriteText(std::string_view text);
  void AddLine(const Text& line);
  int32_t Count() const { return int32_t(lines_.size()); }
  bool RowExists(int32_t row) const { return row >= 0 && row < Count(); }
  const Text& DisplayLine(int32_t row) const;  // 0 = oldest; the row must exist

  // Metrics: the window reports them, UpdateMetrics applies them.
  void SetFontMetrics(int32_t averageCharWidth, int32_t charHeight);
  void SetClientSize(int32_t width, int32_t height);
  // Units and page sizes from the metrics; with recount the widest line and
  // the line count are measured again from all lines; then the scroll ranges.
  void UpdateMetrics(bool recount);
  ScrollState scroller;

  // Selection.
  int16_t ColumnAt(int32_t row, int32_t x) const;
  SelectionPoint PointAt(int32_t x, int32_t y, PointerAction action) const;
  void SetSelection(SelectionPoint anchor, SelectionPoint caret);
  SelectionPoint Anchor() const { return {anchorCol, anchorLine}; }
  SelectionPoint Caret() const { return {caretCol, caretLine}; }
  // (start, end): the earlier and the later of anchor and caret.
  std::pair<SelectionPoint, SelectionPoint> NormalisedSelection() const;
  RowParts PartsOfRow(int32_t row) const;

  // Drawing: the pieces of text to draw for a damaged part of the client area.
  std::vector<PaintRun> PaintRuns(const ViewRect& damaged) const;

  // The selection as clipboard text: CR LF after every row, at most about 64 KiB.
  std::string CopyText() const;

  int16_t maxWidth = 0;   // widest line, in average character widths
  int16_t lineCount = 0;  // lines, as last used for the scroll range
  int16_t ringStart = 0;  // entry of the oldest line once the ring is full
  int16_t anchorCol = 0, anchorLine = 0;
  int16_t caretCol = 0, caretLine = 0;
  const int16_t capacity;

 private:
  std::size_t NewestEntry() const;
  void StoreNewest(const Text& text);
  void NoteLineWidth(const Text& line);
  void SetScrollRanges();
  void InvalidateRows(int32_t firstRow, int32_t rows, int32_t width);
  void InvalidatePointMove(SelectionPoint from, SelectionPoint to);
  int32_t PrefixWidth(int32_t row, int32_t col) const;

  TextViewSurface& surface_;
  std::vector<Text> lines_;  // entries; display order starts at ringStart
  int32_t charWidth_ = 8, charHeight_ = 16;
  int32_t clientWidth_ = 0, clientHeight_ = 0;
};
