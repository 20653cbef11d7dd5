/*
 * Decodes console bytes into characters, and gives a character its displayable form, its column
 * width and its UTF-8 bytes. Utf8Assembler is the only part with state: it holds an unfinished
 * sequence between calls and releases characters once they are decided. Before handling a byte
 * below 128, a caller must Drain a pending sequence, or the held bytes would come out after it.
 */
#include "platform/console/charset.h"

#include <iterator>

namespace console {
namespace {

struct Range {
  Char first, last;
};

// Both ends of a range are included, and the scan is linear, so the result does not depend on
// table order.
bool InRanges(Char c, const Range* ranges, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (c >= ranges[i].first && c <= ranges[i].last) return true;
  return false;
}

constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0xFEFF, 0xFEFF}, {0xE0000, 0xE01EF},
};

constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x18AFF},
    {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F2FF}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x3FFFD},
};

}  // namespace

void Utf8Assembler::Feed(uint8_t byte, std::u32string& out) {
  bool continuation = (byte & 0xC0) == 0x80;
  // The held bytes go out first to keep the input order, then this byte starts afresh: C3 C3 A9
  // gives U+00C3, then U+00E9.
  if (held_ != 0 && !continuation) Drain(out);
  if (held_ == 0) {
    // Counts the continuation bytes to expect. C0, C1 and F5 upwards never start a valid sequence,
    // so they get 0, as does a stray continuation byte.
    int need = byte >= 0xC2 && byte <= 0xDF ? 1 : byte >= 0xE0 && byte <= 0xEF ? 2
             : byte >= 0xF0 && byte <= 0xF4 ? 3 : 0;
    if (need == 0) {
      out.push_back(Char(byte));
      return;
    }
    bytes_[0] = byte;
    held_ = 1;
    needed_ = need;
    return;
  }
  // The second byte narrows what the lead allows (no overlong forms, no
  // surrogates, nothing past U+10FFFF).
  if (held_ == 1) {
    uint8_t lead = bytes_[0];
    // E0 80 fails here and comes out as U+00E0 and U+0080. The refused byte is a continuation, so
    // it cannot start a new sequence and is pushed directly.
    bool ok = !(lead == 0xE0 && byte < 0xA0) && !(lead == 0xED && byte > 0x9F) &&
              !(lead == 0xF0 && byte < 0x90) && !(lead == 0xF4 && byte > 0x8F);
    if (!ok) {
      Drain(out);
      out.push_back(Char(byte));
      return;
    }
  }
  // needed_ is at most 3, so the last index written is 3 and bytes_ cannot overflow.
  bytes_[held_++] = byte;
  if (held_ <= needed_) return;
  // The shifted mask keeps the lead's payload bits: 1F, 0F or 07 for one, two or three
  // continuations. E2 82 AC goes 0x2, 0x82, 0x20AC.
  Char c = bytes_[0] & (0x3F >> needed_);
  for (int i = 1; i <= needed_; ++i) c = (c << 6) | (bytes_[i] & 0x3F);
  held_ = 0;
  out.push_back(c);
}

// Does nothing when no byte is held; needed_ may stay stale because the next lead sets it again.
void Utf8Assembler::Drain(std::u32string& out) {
  for (int i = 0; i < held_; ++i) out.push_back(Char(bytes_[i]));
  held_ = 0;
}

Char Showable(Char c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return kReplacement;
  return c;
}

int TerminalWidth(Char c) {
  // A shortcut that skips both tables, since neither has an entry below 0x300. Control codes also
  // count as 1 here.
  if (c < 0x300) return 1;
  if (InRanges(c, kZeroWidth, std::size(kZeroWidth))) return 0;
  if (InRanges(c, kWide, std::size(kWide))) return 2;
  return 1;
}

// Encodes by size: U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC. Surrogates are not filtered,
// so the caller passes a real code point.
void AppendUtf8(Char c, std::string& out) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

}  // namespace console
