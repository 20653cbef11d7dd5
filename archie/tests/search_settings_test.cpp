/*
 * Checks how the most hits to ask for and the modern extras follow from the command line and the
 * environment. SetCommandLine replaces options shared by the whole process, and ReadSearchSettings
 * reads them, so a test sets them first and the state is cleared around the cases.
 */
#include "archie/search_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "netlib/settings.h"

namespace {

struct SettingsCase {
  std::vector<std::string> params;
  uint16_t maxHits;
  bool modernExtras;
};

class SearchSettingsTest : public testing::TestWithParam<SettingsCase> {
 protected:
  void SetUp() override {
    // Variables inherited from the shell would otherwise change the expected defaults.
    unsetenv("MODERN");
    unsetenv("MAXHITS");
  }
  void TearDown() override { SetCommandLine(std::vector<std::string>{}); }
};

TEST_P(SearchSettingsTest, FromMaxhitsAndModern) {
  SetCommandLine(GetParam().params);
  SearchSettings settings = ReadSearchSettings();
  EXPECT_EQ(settings.maxHits, GetParam().maxHits);
  EXPECT_EQ(settings.wholeErrors, GetParam().modernExtras);
  EXPECT_EQ(settings.moreNote, GetParam().modernExtras);
}

// Zero, negative or malformed numbers give 100. Anything above 5000 becomes 5000, and 65536 shows
// that the limit applies before the value is narrowed to 16 bits, where it would be 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchSettingsTest,
    testing::Values(SettingsCase{{}, 100, false}, SettingsCase{{"-maxhits=1000"}, 1000, false},
                    SettingsCase{{"-MaxHits=7"}, 7, false}, SettingsCase{{"-modern"}, 1000, true},
                    SettingsCase{{"-modern", "-maxhits=50"}, 50, true},
                    SettingsCase{{"-modern", "-maxhits=off"}, 100, true},
                    SettingsCase{{"-modern=no"}, 100, false},
                    SettingsCase{{"-maxhits=0"}, 100, false},
                    SettingsCase{{"-maxhits=-5"}, 100, false},
                    SettingsCase{{"-maxhits=12x"}, 100, false},
                    SettingsCase{{"-maxhits=65536"}, 5000, false},
                    SettingsCase{{"-maxhits=5001"}, 5000, false}));

TEST(SearchSettingsTest, FromTheEnvironment) {
  setenv("MODERN", "1", 1);
  SetCommandLine(std::vector<std::string>{});
  EXPECT_EQ(ReadSearchSettings().maxHits, 1000);
  setenv("MAXHITS", "300", 1);
  // An explicit MAXHITS wins over the 1000 that MODERN brings.
  EXPECT_EQ(ReadSearchSettings().maxHits, 300);
  unsetenv("MODERN");
  unsetenv("MAXHITS");
}

TEST(SearchSettingsTest, TheTitleNotesWhenTheHitsReachTheMost) {
  SearchSettings modern{1000, true, true}, classic{100, false, false};
  EXPECT_EQ(ListedStatus(modern, 999), "inactive");
  EXPECT_EQ(ListedStatus(modern, 1000),
            "inactive - 1000 hits, the most asked for: more may exist");
  EXPECT_EQ(ListedStatus(classic, 100), "inactive");
}

}  // namespace
