/*
 * Decides whether a requested update is painted now or left for later.
 */
#include "platform/window/frame_pacer.h"

#include <cstdlib>
#include <cstring>

namespace win {
namespace {

bool MergeUpdatesFromEnvironment() {
  const char* each = getenv("NETSUITE_PAINT_EACH_UPDATE");
  return !each || !*each || strcmp(each, "0") == 0;
}

}  // namespace

FramePacer::FramePacer() : FramePacer(MergeUpdatesFromEnvironment()) {}

bool FramePacer::PaintNow(int64_t nowNs) {
  // A refusal leaves paintedAtNs_ alone, so a steady stream of updates still paints once per
  // frame.
  if (merge_ && painted_ && nowNs - paintedAtNs_ < kFrameNs) return false;
  painted_ = true;
  paintedAtNs_ = nowNs;
  return true;
}

}  // namespace win
