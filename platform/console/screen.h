#pragma once
// The console's screen model: a buffer of columns x rows of cells with a
// cursor, of which the bottom part around the cursor (at most 25 rows) is the
// visible screen. Bytes written go through the console's character rules.
// Positions given to and answered by the model are 1-based, rows counted from
// the top row of the visible screen.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/charset.h"
#include "platform/console/console.h"

namespace console {

constexpr int kVisibleRows = 25;

class Screen {
 public:
  // What the two output modes need to hear about.
  class Listener {
   public:
    virtual ~Listener() = default;
    // The cursor is about to leave this (visible) row: line end, wrap, move.
    virtual void LeavingRow(int /*row*/) {}
    // The visible content is about to move up a row: row 1 leaves the view.
    virtual void BeforeScroll() {}
    // The visible content moved up by this many rows.
    virtual void Scrolled(int /*rows*/) {}
    virtual void Beep() {}
  };

  Screen(int columns = 80, int bufferRows = kVisibleRows);

  void SetListener(Listener* listener) { listener_ = listener; }
  // A new, empty buffer; the cursor at 1,1.
  void SetSize(int columns, int bufferRows);
  int Columns() const { return columns_; }
  int BufferRows() const { return bufferRows_; }
  int VisibleRows() const { return visibleRows_; }

  void Write(std::string_view bytes);
  void WriteByte(uint8_t byte);

  int CursorX();  // 1..columns
  int CursorY();  // 1..visible rows
  // The same, leaving an open UTF-8 sequence open (for drawing mid-stream).
  int CursorColumnNow() const { return cursorX_ + 1; }
  int CursorRowNow() const { return cursorY_ - viewTop_ + 1; }
  // Clamped into the visible screen.
  void MoveTo(int column, int row);

  // The visible rows and the cursor, and putting them back (the part that fits).
  SavedScreen Save() const;
  void Restore(const SavedScreen& saved);

  void EraseScreenFromCursor();
  void EraseScreenToCursor();
  void ClearScreen();
  void EraseLineFromCursor();
  void EraseLineToCursor();
  void EraseLine();

  // A visible row's cells (columns of them) and its text: UTF-8, trailing blanks removed.
  const Char* Row(int row) const { return BufferRow(viewTop_ + row - 1); }
  std::string RowText(int row) const;
  bool RowBlank(int row) const;
  // Bumped by every change of a cell or of the cursor.
  uint64_t Changes() const { return changes_; }
  // Changes() at the last change of a visible row's cells: with the row's place
  // in storage (Row), what tells that it still holds what it held then.
  uint64_t RowChanged(int row) const { return stamps_[Storage(viewTop_ + row - 1)]; }
  // Ends a UTF-8 sequence left open by the last write (its bytes as Latin-1).
  void Settle();

 private:
  size_t Storage(int bufferRow) const { return size_t((ringTop_ + bufferRow) % bufferRows_); }
  Char* BufferRow(int bufferRow) { return &cells_[Storage(bufferRow) * columns_]; }
  const Char* BufferRow(int bufferRow) const { return &cells_[Storage(bufferRow) * columns_]; }
  // A change of the row's cells.
  void Changed(int bufferRow) { stamps_[Storage(bufferRow)] = ++changes_; }
  void Put(Char c);
  void LineEnd();
  void Blank(int bufferRow, int fromColumn, int toColumn);  // 0-based, end exclusive
  void LeaveRow();

  int columns_ = 80, bufferRows_ = kVisibleRows, visibleRows_ = kVisibleRows;
  std::vector<Char> cells_;
  std::vector<uint64_t> stamps_;  // per storage row: changes_ at its last change
  int ringTop_ = 0;  // storage row of buffer row 0
  int cursorX_ = 0, cursorY_ = 0;  // 0-based, cursorY_ in buffer rows
  int viewTop_ = 0;  // buffer row shown as visible row 1
  Utf8Assembler utf8_;
  std::u32string decoded_;
  Listener* listener_ = nullptr;
  uint64_t changes_ = 0;
};

}  // namespace console
