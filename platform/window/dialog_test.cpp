/*
 * Checks the lookup of dialog resources by name and the rounding of dialog units to pixels,
 * neither of which needs a display.
 */
#include "platform/window/dialog.h"

#include <gtest/gtest.h>

namespace win {
namespace {

TEST(DialogResource, IsFoundByNameInAnyCase) {
  // Static because the registry keeps its address after the test ends.
  static const DialogResource resource{"SAMPLE", "Sample", 0, 0, 10, 10, {}};
  RegisterDialogResource(resource);
  EXPECT_EQ(FindDialogResource("SAMPLE"), &resource);
  EXPECT_EQ(FindDialogResource("Sample"), &resource);
  EXPECT_EQ(FindDialogResource("sample"), &resource);
  EXPECT_EQ(FindDialogResource("SAMPLES"), nullptr);
  EXPECT_EQ(FindDialogResource(""), nullptr);
}

TEST(DialogUnits, AreQuartersAndEighthsOfTheBaseUnitsRounded) {
  // The base units are given by each case, so the expected pixels do not depend on the fonts
  // installed.
  struct Case {
    int units;
    DialogBaseUnits base;
    int x, y;
  } cases[] = {
      {292, {8, 16}, 584, 584},  // the system font's 8 x 16
      {151, {7, 15}, 264, 283},  // 151 * 7 / 4 = 264.25, 151 * 15 / 8 = 283.1
      {3, {7, 15}, 5, 6},        // 5.25 -> 5, 5.625 -> 6
      {0, {7, 15}, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DialogUnitsToPixelsX(c.units, c.base), c.x) << c.units;
    EXPECT_EQ(DialogUnitsToPixelsY(c.units, c.base), c.y) << c.units;
  }
}

}  // namespace
}  // namespace win
