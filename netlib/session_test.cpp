#include "netlib/session.h"

#include <gtest/gtest.h>

#include "platform/wait/wait.h"

namespace {

TEST(Session, StartsAndEnds) {
  EXPECT_TRUE(NetStartup(""));
  NetCleanup();
}

TEST(Session, PumpingDoesNotNest) {
  int runs = 0;
  int id = idle::AddPump([&] {
    ++runs;
    PumpMessages();  // a window procedure that waits on a socket
    NetYield();
  });
  NetYield();
  EXPECT_EQ(runs, 1);
  PumpMessages();
  EXPECT_EQ(runs, 2);
  idle::RemovePump(id);
}

}  // namespace
