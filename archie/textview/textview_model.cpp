/*
 * Keeps the lines of a text view in a ring of fixed capacity and derives the scroll ranges from
 * them. WriteText edits a copy of the newest line and passes it to StoreNewest, while AddLine
 * opens a new one; both mark rows for repaint and report the width to NoteLineWidth.
 * SetScrollRanges then adjusts the scroller and tells the surface. Rows count from the oldest
 * line, whichever entry holds it.
 */
#include "archie/textview/textview_model.h"

#include <algorithm>

namespace {

constexpr unsigned char kBell = 7, kBackspace = 8, kLineFeed = 10, kFirstPrintable = 32;

}  // namespace

TextViewModel::TextViewModel(TextViewSurface& surface, int16_t ringCapacity)
    : capacity(std::max<int16_t>(ringCapacity, 1)), surface_(surface) {
  lines_.reserve(std::size_t(capacity));
}

const Text& TextViewModel::DisplayLine(int32_t row) const {
  // While the ring fills, ringStart is 0 and row equals entry. With capacity 3, a fourth line goes
  // into entry 0 and ringStart becomes 1, so row 2 is entry (2 + 1) % 3 = 0.
  return lines_[(std::size_t(row) + std::size_t(ringStart)) % lines_.size()];
}

std::size_t TextViewModel::NewestEntry() const {
  // With no lines the subtraction would wrap, so WriteText adds an empty line before asking.
  if (lines_.size() < std::size_t(capacity)) return lines_.size() - 1;
  return (std::size_t(ringStart) + std::size_t(capacity) - 1) % std::size_t(capacity);
}

void TextViewModel::InvalidateRows(int32_t firstRow, int32_t rows, int32_t width) {
  surface_.Invalidate({0, scroller.yUnit * (firstRow - scroller.yPos), width, scroller.yUnit * rows});
}

void TextViewModel::AddLine(const Text& text) {
  Text line = CutText(text);
  if (lines_.size() < std::size_t(capacity)) {
    lines_.push_back(line);
    InvalidateRows(Count() - 1, 1, clientWidth_);
  } else {
    lines_[std::size_t(ringStart)] = line;
    ringStart = int16_t((ringStart + 1) % capacity);
    // Overwriting the oldest line moves every row up by one, so repainting a single row is not
    // enough.
    surface_.InvalidateAll();
  }
  NoteLineWidth(line);
  surface_.UpdateNow();
}

void TextViewModel::StoreNewest(const Text& text) {
  lines_[NewestEntry()] = text;
  InvalidateRows(Count() - 1, 1, clientWidth_);
  NoteLineWidth(text);
}

void TextViewModel::WriteText(std::string_view text) {
  std::size_t done = 0;
  // Empty text still makes one call, which creates the first line if there is none. 70000 bytes go
  // as 65535 and 4465.
  do {
    std::size_t part = std::min<std::size_t>(text.size() - done, UINT16_MAX);
    WriteText(text.data() + done, uint16_t(part));
    done += part;
  } while (done < text.size());
}

void TextViewModel::WriteText(const char* text, uint16_t count) {
  if (lines_.empty()) AddLine(Text());
  Text working = lines_[NewestEntry()];
  bool changed = false;
  auto startNewLine = [&] {
    if (changed) StoreNewest(working);
    AddLine(Text());
    working.clear();
    changed = false;
  };
  for (uint16_t i = 0; i < count; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= kFirstPrintable) {
      if (working.size() >= kMaxTextLength) startNewLine();
      working.push_back(char(c));
      changed = true;
    } else if (c == kBell) {
      surface_.Beep();
    } else if (c == kBackspace) {
      if (!working.empty()) {
        working.pop_back();
        changed = true;
      }
    } else if (c == kLineFeed) {
      startNewLine();
    }
  }
  if (changed) StoreNewest(working);
}

void TextViewModel::Clear() {
  lines_.clear();
  ringStart = 0;
  scroller.xPos = 0;
  scroller.yPos = 0;
  // The position was reset directly, so SetScrollRanges may see no change and would then not ask
  // for this repaint.
  surface_.InvalidateAll();
  UpdateMetrics(true);
  anchorCol = anchorLine = caretCol = caretLine = 0;
}

void TextViewModel::SetFontMetrics(int32_t averageCharWidth, int32_t charHeight) {
  // At least 1, because positions are divided by these units.
  charWidth_ = std::max(averageCharWidth, 1);
  charHeight_ = std::max(charHeight, 1);
}

void TextViewModel::SetClientSize(int32_t width, int32_t height) {
  clientWidth_ = std::max(width, 0);
  clientHeight_ = std::max(height, 0);
}

void TextViewModel::UpdateMetrics(bool recount) {
  scroller.xUnit = charWidth_;
  scroller.yUnit = charHeight_;
  scroller.SetPageSizes(clientWidth_, clientHeight_);
  if (recount) {
    int32_t widest = 0;
    for (const Text& line : lines_) widest = std::max(widest, surface_.TextWidth(line));
    maxWidth = int16_t((widest + scroller.xUnit - 1) / scroller.xUnit);
    lineCount = int16_t(lines_.size());
  }
  SetScrollRanges();
}

void TextViewModel::NoteLineWidth(const Text& line) {
  // The width only grows here: a widest line that has been overwritten still counts until a
  // recount.
  int32_t width = std::max(int32_t(maxWidth) * scroller.xUnit, surface_.TextWidth(line));
  maxWidth = int16_t(width / scroller.xUnit);
  lineCount = int16_t(lines_.size());
  SetScrollRanges();
}

void TextViewModel::SetScrollRanges() {
  int32_t x = scroller.xPos, y = scroller.yPos;
  scroller.SetRange(maxWidth - scroller.xPage - 1, lineCount - scroller.yPage - 1);
  if (scroller.xPos != x || scroller.yPos != y) surface_.InvalidateAll();
  surface_.ScrollerChanged();
}
