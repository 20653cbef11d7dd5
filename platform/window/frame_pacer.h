#pragma once
// How the window layer carries out "update the window at once". Painting every update
// can cost more than the screen can show: a view that repaints itself for each of
// thousands of lines keeps the X server compositing glyphs nobody sees. So an update
// that comes within a frame of the last paint it caused is left for later: the damage
// stays (FLTK merges it into one region) and is painted by the first update after the
// frame, or as soon as the program waits, since every wait of the FLTK loop and the
// pump of every yield paint whatever is damaged. Only damage is merged, never dropped:
// the pixels end as those of painting each update.
//
// NETSUITE_PAINT_EACH_UPDATE=1 in the environment paints every update at once.
#include <cstdint>

namespace win {

class FramePacer {
 public:
  static constexpr int64_t kFrameNs = 16'000'000;

  // Merging as the environment says.
  FramePacer();
  explicit FramePacer(bool mergeUpdates) : merge_(mergeUpdates) {}

  // An update is asked for at that time: whether to paint it now.
  bool PaintNow(int64_t nowNs);

 private:
  bool merge_;
  bool painted_ = false;
  int64_t paintedAtNs_ = 0;
};

}  // namespace win
