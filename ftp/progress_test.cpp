#include <gtest/gtest.h>

#include "ftp/transfers.h"

namespace {

TEST(Progress, CountAndRateInFixedFields) {
  struct Case {
    int64_t count;
    uint32_t ticks;
    const char* text;
  } cases[] = {
      {12345, 18, "Bytes =      12345    12.487 K bytes/sec "},
      {0, 0, "Bytes =          0     0.000 K bytes/sec "},
      {1000, 0, "Bytes =       1000    18.206 K bytes/sec "},  // no time counts as one tick
      // A rate that fills its field stays apart from the count.
      {209715200, 6, "Bytes =  209715200 636362.667 K bytes/sec "},
      {int64_t(3) << 30, 182, "Bytes = 3221225472 322237.271 K bytes/sec "},  // past 2 GiB
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressText(c.count, c.ticks), c.text);
}

}  // namespace
