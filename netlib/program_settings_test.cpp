/*
 * Tests the option check, the switching of additions and the help text with a small made-up table
 * of settings. Settings come from the process environment and from the recorded command line, both
 * shared by the whole process, so the fixture clears them around each test. Tests that loop over
 * cases record a new command line for each.
 */
#include "netlib/program_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "netlib/settings.h"

namespace {

// "d" has neither usage nor help and stands for a classic setting; the other two are additions,
// one of them with a help text of two lines.
constexpr ProgramSetting kOwn[] = {
    {"d"},
    {"count", "-count=N", "stop after N requests"},
    {"precise", "-precise", "times in microseconds\nfrom the monotonic clock"},
};

class ProgramSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both spellings are removed, so that a MODERN set in the shell of whoever runs the tests
    // cannot switch additions on.
    for (const char* key : {"modern", "MODERN", "precise", "PRECISE"}) unsetenv(key);
    SetCommandLine(std::vector<std::string>{});
  }
  // Clearing again afterwards keeps the variables and command line of the last case from reaching
  // a later test.
  void TearDown() override { SetUp(); }
};

TEST_F(ProgramSettingsTest, UnknownOptionIsTheFirstOneNotRead) {
  struct Case {
    std::vector<std::string> params;
    Text unknown;
  } cases[] = {
      {{}, NotFound},
      {{"host", "5"}, NotFound},  // positional parameters are not options
      {{"-D", "-Count=3", "-PRECISE", "-modern=1"}, NotFound},  // any case, with a value
      {{"-mtu=576", "-dns-host=10.0.0.1", "-domain=a.com"}, NotFound},  // network settings
      {{"-c", "5", "127.0.0.1"}, "-c"},
      {{"127.0.0.1", "-d", "-i=0.2", "-x"}, "-i"},  // the first one, named without its value
      {{"--count=3"}, "--count"},  // a second dash is part of the name
      {{"-"}, "-"},
      {{"-=5"}, "-"},
      {{"-counts"}, "-counts"},   // no prefixes
      {{"-ferrix"}, "-ferrix"},
  };
  // The expected name keeps the spelling of the command line and loses its value: "-i=0.2" is
  // reported as "-i", and "-x" behind it is never reached.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.params));
    SetCommandLine(c.params);
    EXPECT_EQ(UnknownOption(kOwn), c.unknown);
  }
}

// UnknownOption walks the command line alone, so a stray variable in the environment is no reason
// to refuse a start.
TEST_F(ProgramSettingsTest, EnvironmentIsNotChecked) {
  setenv("NOSUCHSETTING", "1", 1);
  SetCommandLine({"host"});
  EXPECT_EQ(UnknownOption(kOwn), NotFound);
  unsetenv("NOSUCHSETTING");
}

TEST_F(ProgramSettingsTest, AdditionOnByItsOwnSettingOrModern) {
  struct Case {
    std::vector<std::string> params;
    const char* modernEnv;   // MODERN in the environment, or null
    const char* preciseEnv;  // PRECISE in the environment, or null
    bool on;
  } cases[] = {
      {{}, nullptr, nullptr, false},
      {{"-precise"}, nullptr, nullptr, true},
      {{"-PRECISE=yes"}, nullptr, nullptr, true},
      {{"-modern"}, nullptr, nullptr, true},
      {{}, "1", nullptr, true},
      {{}, "", nullptr, false},     // an empty variable counts as absent
      {{}, nullptr, "1", true},
      {{}, "0", nullptr, false},    // switched off in so many words
      {{"-modern=off"}, nullptr, nullptr, false},
      {{"-modern", "-precise=no"}, nullptr, nullptr, false},  // its own setting wins
      {{"-precise=FALSE"}, "1", nullptr, false},
      {{"-modern=0"}, "1", nullptr, false},                   // the command line wins
      {{}, "1", "off", false},
      {{"-precise=1"}, nullptr, "0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.params) + " MODERN=" +
                 (c.modernEnv ? c.modernEnv : "-") + " PRECISE=" +
                 (c.preciseEnv ? c.preciseEnv : "-"));
    // The fixture's SetUp runs once per test, not once per case, so it is called here to drop the
    // variables the previous case set.
    SetUp();
    if (c.modernEnv) setenv("MODERN", c.modernEnv, 1);
    if (c.preciseEnv) setenv("PRECISE", c.preciseEnv, 1);
    SetCommandLine(c.params);
    // The key of the addition is asked for first: with MODERN=1 and PRECISE=off the answer is off,
    // while "-precise=1" is on without "modern".
    EXPECT_EQ(AdditionOn("precise"), c.on);
  }
}

TEST_F(ProgramSettingsTest, AdditionsHelpListsOnlyAdditionsUnderOneHeading) {
  std::string help = AdditionsHelp(kOwn);
  // Position 0 means that the help begins with the blank line that sets the heading off from the
  // text before it.
  EXPECT_EQ(help.find("\nFor today's habits"), 0u) << help;
  EXPECT_NE(help.find("MODERN=1"), std::string::npos);
  // The "\n" in front proves that the entry starts its own line. Two blanks, eight characters of
  // usage and eleven blanks bring the description to column 21, where the second line of
  // "-precise" begins as well.
  EXPECT_NE(help.find("\n  -count=N           stop after N requests\n"), std::string::npos) << help;
  EXPECT_NE(help.find("\n  -precise           times in microseconds\n"
                      "                     from the monotonic clock\n"),
            std::string::npos)
      << help;
  EXPECT_EQ(help.find("-d "), std::string::npos);  // a classic setting is not an addition

  // With no addition to list the result is wholly empty, so no heading is left standing over
  // nothing.
  constexpr ProgramSetting kClassicOnly[] = {{"ping"}, {"noid"}};
  EXPECT_EQ(AdditionsHelp(kClassicOnly), "");
}

}  // namespace
