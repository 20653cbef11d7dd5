#pragma once
// The dialog resource "ARCHIE": the search bar of the main window.
#include "platform/window/dialog.h"

// Control ids.
constexpr int kTargetEdit = 101, kSuffixEdit = 102, kShortButton = 103, kLongButton = 104,
              kExactBox = 105, kSearchButton = 1, kAbortButton = 106, kResultView = 100;

const win::DialogResource& ArchieDialog();
