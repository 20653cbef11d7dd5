/*
 * Measures and draws text with FLTK for callers that name fonts by face and height. FLTK has one
 * current font, so the free functions select theirs before measuring, while TextWidth and TextOut
 * use whichever was selected last and rely on SelectFont having come first. Without a display the
 * free functions answer with fixed defaults.
 */
#include "platform/window/drawing.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cmath>
#include <map>
#include <strings.h>

namespace win {
namespace {

// FLTK's face for a window-system face name: the fixed-pitch face for
// "Courier", the proportional one for "System", else the name itself.
Fl_Font FaceFor(const std::string& name) {
  if (strcasecmp(name.c_str(), "courier") == 0 || strcasecmp(name.c_str(), "courier new") == 0)
    return FL_COURIER;
  if (name.empty() || strcasecmp(name.c_str(), "system") == 0) return FL_HELVETICA;
  // Keyed by the exact spelling: "Arial" and "arial" take two slots.
  static std::map<std::string, Fl_Font> named;
  auto it = named.find(name);
  if (it != named.end()) return it->second;
  static Fl_Font next = FL_FREE_FONT;
  Fl_Font slot = next++;
  static std::map<Fl_Font, std::string> names;  // FLTK keeps the pointer
  // FLTK reads the first character of the name as the style; a space means plain. Map nodes do not
  // move, so the pointer stays valid as names are added.
  names[slot] = " " + name;
  Fl::set_font(slot, names[slot].c_str());
  named[name] = slot;
  return slot;
}

void Select(const Font& font) { fl_font(FaceFor(font.faceName), font.height > 0 ? font.height : 12); }

}  // namespace

Color SystemWindowColor() { return FL_BACKGROUND2_COLOR; }
Color SystemWindowTextColor() { return FL_FOREGROUND_COLOR; }

int ScreenDpiY() {
  if (!fl_display) return 96;
  float h = 0, v = 0;
  Fl::screen_dpi(h, v, 0);
  return v > 1 ? int(std::lround(v)) : 96;
}

TextMetrics GetTextMetrics(const Font& font) {
  TextMetrics m;
  if (!fl_display) return m;
  Select(font);
  m.aveCharWidth = int(std::lround(fl_width("x", 1)));
  m.height = fl_height();
  return m;
}

int GetTextWidth(const Font& font, const char* text, int count) {
  if (!fl_display || count <= 0) return 0;
  Select(font);
  return int(std::lround(fl_width(text, count)));
}

void PaintContext::SelectFont(const Font& font) {
  font_ = font;
  Select(font_);
}

int PaintContext::TextWidth(const char* text, int count) const {
  return count > 0 ? int(std::lround(fl_width(text, count))) : 0;
}

void PaintContext::TextOut(int x, int y, const char* text, int count) {
  if (count <= 0) return;
  int w = TextWidth(text, count);
  fl_color(Fl_Color(back_));
  fl_rectf(originX_ + x, originY_ + y, w, fl_height());
  fl_color(Fl_Color(text_));
  // fl_draw takes the baseline, not the top: with y 10, height 15 and descent 3 it is 22 below the
  // origin.
  fl_draw(text, count, originX_ + x, originY_ + y + fl_height() - fl_descent());
}

}  // namespace win
