// A loop that receives on a quiet datagram socket until a deadline, over the
// sockets layer as it is and over a build whose receive forgets its Want.
#include <gtest/gtest.h>

#include "platform/clock/testing/fake_clock.h"
#include "platform/sockets/winsock.h"
#include "platform/wait/wait.h"

namespace winsock {
namespace {

constexpr int64_t kSecond = 1'000'000'000;

// The loop a program's datagram wait is: the receive, the deadline, the yield.
void ReceiveUntilADeadline() {
  timing::FakeClock clock;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = 0x0100007F;  // 127.0.0.1
  ASSERT_EQ(bind(s, &a, sizeof a), 0);
  uint32_t on = 1;
  ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
  int64_t endNs = clock.NowNs() + kSecond;
  while (timing::RoundNs() < endNs) {
    char buffer[16];
    ASSERT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
    idle::WantAt(endNs);
    idle::Yield();
  }
  closesocket(s);
}

#ifndef WINSOCK_FORGETS_RECEIVE_WANT
// With the receive's Want the loop comes round and sleeps once, to its deadline.
TEST(SpinCheck, AQuietReceiveLoopSleepsToItsDeadline) {
  uint64_t sleeps = idle::SleepCount();
  ReceiveUntilADeadline();
  EXPECT_EQ(idle::SleepCount() - sleeps, 1u);
}
#else
// Without it the loop never comes round to sleep: the spin check ends it,
// naming what the rounds waited for (the deadline, but no socket).
TEST(SpinCheck, AReceiveThatForgetsItsWantIsCaughtSpinning) {
#ifdef NDEBUG
  GTEST_SKIP() << "the spin check is part of builds with assertions only";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ReceiveUntilADeadline(),
               "idle wait: [0-9]+ rounds in a row found nothing; they waited for: a deadline "
               "\\(a probe forgot");
}
#endif

}  // namespace
}  // namespace winsock
