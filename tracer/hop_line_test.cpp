/*
 * Checks the exact text and columns of the hop line pieces, and the conversions from seconds to
 * ticks and from ticks to milliseconds. Expected results are written out as literals, so a change
 * of width, blank or rounding shows as a differing string or number.
 */
#include "tracer/hop_line.h"

#include <gtest/gtest.h>

#include "netlib/address.h"
#include "tracer/tracer_clock.h"

namespace {

TEST(HopLine, HopNumbersFillTwoColumns) {
  const std::pair<int16_t, const char*> cases[] = {{1, " 1. "}, {9, " 9. "}, {10, "10. "},
                                                   {60, "60. "}};
  for (auto [hop, text] : cases) EXPECT_EQ(HopNumberText(hop), text) << hop;
}

TEST(HopLine, ColumnsOfAddressNameAndFirstTime) {
  IpAddress addr = TextToAddress("10.0.0.1");
  Text named = HopNumberText(1) + GatewayText(addr, "gw.test") + TimeGroupText(0);
  EXPECT_EQ(named, " 1. 10.0.0.1       gw.test                       (0 ms) ");
  // Four columns of hop number, 15 of address and 30 of name put the parenthesis at index 4 + 15 +
  // 30 = 49.
  EXPECT_EQ(named.find('('), 49u);  // column 50
  Text bare = HopNumberText(1) + GatewayText(addr, "") + TimeGroupText(55);
  EXPECT_EQ(bare, " 1. 10.0.0.1       (55 ms) ");
  // Without a name the 30-column field is left out, not filled with blanks: 4 + 15 = 19.
  EXPECT_EQ(bare.find('('), 19u);  // column 20
}

TEST(HopLine, PreciseTimesInMillisecondsWithThreeDecimals) {
  struct Case {
    int64_t ns;
    const char* text;
  } cases[] = {
      {284'000, "(0.284 ms) "},       {0, "(0.000 ms) "},
      {499, "(0.000 ms) "},           {500, "(0.001 ms) "},  // to the nearest microsecond
      {1'999'500, "(2.000 ms) "},     {54'925'439, "(54.925 ms) "},
      {10'000'000'000, "(10000.000 ms) "},
  };
  // Rounding can carry into the whole milliseconds: 1'999'500 ns plus 500 is 2000 us, printed as
  // 2.000.
  for (const Case& c : cases) EXPECT_EQ(PreciseTimeGroupText(c.ns), c.text) << c.ns;
}

TEST(HopLine, LongAddressesAndNamesAreWrittenWhole) {
  Text longName(40, 'n');
  Text exactName(30, 'x');
  IpAddress wide = TextToAddress("255.255.255.255");
  EXPECT_EQ(GatewayText(wide, ""), "255.255.255.255");
  // Padding adds nothing at or past full width, so no blank separates a 15-character address from
  // the name.
  EXPECT_EQ(GatewayText(wide, longName), "255.255.255.255" + longName);
  EXPECT_EQ(GatewayText(wide, exactName), "255.255.255.255" + exactName);
}

TEST(HopLine, FinishedTextNamesUnreachableCodes) {
  struct Case {
    uint8_t type, code;
    const char* text;
  } cases[] = {
      {3, 0, "Waystep finished - Network unreachable"},
      {3, 1, "Waystep finished - Host unreachable"},
      {3, 2, "Waystep finished - Protocol unreachable"},
      {3, 3, "Waystep finished - Port unreachable"},
      {3, 4, "Waystep finished - Fragmentation needed"},
      {3, 5, "Waystep finished - Route failed"},
      {3, 6, "Waystep finished"},
      {3, 13, "Waystep finished"},
      {11, 3, "Waystep finished"},
      {0, 0, "Waystep finished"},
      {255, 0, "Waystep finished"},  // the probe read nothing
  };
  for (const Case& c : cases) {
    // FinishedText looks at the type and code bytes alone, so two bytes are enough of an answer
    // here.
    uint8_t answer[2] = {c.type, c.code};
    EXPECT_EQ(FinishedText(answer), c.text) << int(c.type) << "/" << int(c.code);
  }
}

TEST(TracerClock, WaitsRoundSecondsToTicks) {
  const std::pair<int16_t, int32_t> cases[] = {{0, 0},     {1, 18},   {2, 36},    {3, 55},
                                               {10, 182},  {-1, -18}, {32767, 596572}};
  // 3 s x 18.2065 is 54.62, so 55 ticks, while 2 s gives 36.41 and so 36.
  for (auto [seconds, ticks] : cases) EXPECT_EQ(WaitTicks(seconds), ticks) << seconds;
}

TEST(TracerClock, PrintedTimesAreWholeTicks) {
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 0}, {1, 55}, {2, 110}, {3, 165}, {4, 220}, {5, 275}, {6, 330}, {182, 10000},
      // The product is formed in 32 bits: past 2147483 ticks it wraps negative.
      {2147484, -117993588},
  };
  // In the last case 2147484 x 1000 is 2147484000, which wraps to -2147483296; divided by 18.2
  // that rounds to -117993588.
  for (auto [ticks, ms] : cases) EXPECT_EQ(TicksToMs(ticks), ms) << ticks;
}

}  // namespace
