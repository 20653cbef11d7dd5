#pragma once
// Fonts, text metrics and text drawing.
#include <cstdint>
#include <string>

namespace win {

using Color = unsigned;  // an FLTK colour

// The system's window background and window-text colours.
Color SystemWindowColor();
Color SystemWindowTextColor();

// A logical font: a face name and a character height in pixels (the
// ascent-and-descent size of the face, as a negative LOGFONT height gives).
struct Font {
  std::string faceName;
  int height = 0;
};

// Vertical pixels per logical inch of the screen (96 when there is no display).
int ScreenDpiY();

struct TextMetrics {
  int aveCharWidth = 0;
  int height = 0;  // without external leading
};
TextMetrics GetTextMetrics(const Font& font);
int GetTextWidth(const Font& font, const char* text, int count);

// Drawing inside a window's paint: client coordinates, opaque text cells.
class PaintContext {
 public:
  PaintContext(int originX, int originY) : originX_(originX), originY_(originY) {}
  void SelectFont(const Font& font);
  void SetTextColor(Color c) { text_ = c; }
  void SetBkColor(Color c) { back_ = c; }
  // The text with its background from (x, y) = top left of its cell.
  void TextOut(int x, int y, const char* text, int count);
  int TextWidth(const char* text, int count) const;

 private:
  int originX_, originY_;
  Font font_;
  Color text_ = 0, back_ = 7;
};

}  // namespace win
