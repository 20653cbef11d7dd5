/*
 * Describes the search bar's controls once and hands out a reference; the window later reads and
 * sets the controls by the ids given here.
 */
#include "archie/archie_dialog.h"

const win::DialogResource& ArchieDialog() {
  using win::ControlKind;
  using win::WS_GROUP;
  using win::WS_TABSTOP;
  // A function-local static is built at the first call, so another file can register the resource
  // during its own static initialisation.
  static const win::DialogResource resource{
      "ARCHIE", "Archie", 17, 55, 292, 151,
      {
          {ControlKind::Edit, kTargetEdit, nullptr, 24, 3, 112, 12, WS_TABSTOP},
          {ControlKind::Edit, kSuffixEdit, nullptr, 24, 15, 112, 12, WS_TABSTOP},
          {ControlKind::AutoRadioButton, kShortButton, "Short", 144, 3, 32, 12, WS_TABSTOP},
          {ControlKind::AutoRadioButton, kLongButton, "Long", 176, 3, 32, 12, WS_TABSTOP},
          {ControlKind::AutoCheckBox, kExactBox, "Exact", 144, 18, 32, 12, WS_TABSTOP},
          {ControlKind::DefPushButton, kSearchButton, "&Search", 184, 15, 40, 14, WS_TABSTOP},
          {ControlKind::LeftText, -1, "Target", 0, 6, 24, 8, WS_GROUP},
          {ControlKind::LeftText, -1, "Suffix", 0, 18, 24, 8, WS_GROUP},
          {ControlKind::PushButton, kAbortButton, "&Abort", 232, 15, 40, 14, WS_TABSTOP},
      }};
  return resource;
}
