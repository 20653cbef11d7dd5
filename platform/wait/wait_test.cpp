#include "platform/wait/wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "platform/clock/testing/fake_clock.h"

namespace {

constexpr int64_t kMs = 1'000'000;

struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    r = p[0];
    w = p[1];
  }
  ~Pipe() {
    idle::Forget(r);
    close(r);
    close(w);
  }
  void Put() { ASSERT_EQ(write(w, "x", 1), 1); }
};

// The rules on the fake clock, whose sleeps end at once: at the deadline (the
// time moves there) or because a descriptor is ready (the time stands).
class WaitRules : public ::testing::Test {
 protected:
  void SetUp() override { EndRound(); }
  // A productive round: the loop starts over.
  static void EndRound() {
    idle::Found();
    idle::Yield();
  }
  // One round of a loop that probes fd and waits for a deadline; true when its yield slept.
  static bool Round(int fd, int64_t atNs) {
    uint64_t sleeps = idle::SleepCount();
    idle::Want(fd, POLLIN);
    idle::WantAt(atNs + 10 * kMs);
    idle::WantAt(atNs);  // the nearest wins
    idle::Yield();
    return idle::SleepCount() != sleeps;
  }
  int64_t Slept(int64_t startNs) const { return clock.NowNs() - startNs; }
  timing::FakeClock clock;
};

TEST_F(WaitRules, ALoopThatFoundNothingSleepsUntilItsDescriptorOrItsDeadline) {
  struct Case {
    const char* name;
    bool dataComes;
    int64_t expectedSleptNs;
  } cases[] = {{"nothing comes: until the deadline", false, 20 * kMs},
               {"the descriptor is ready: at once", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe p;
    if (c.dataComes) p.Put();
    int64_t start = clock.NowNs();
    EXPECT_FALSE(Round(p.r, start + 20 * kMs));  // what the loop looks at is not known yet
    EXPECT_TRUE(Round(p.r, start + 20 * kMs));   // it came round: the sleep
    EXPECT_EQ(Slept(start), c.expectedSleptNs);
    EXPECT_EQ(idle::ReadyInLastSleep(p.r), c.dataComes);
    EXPECT_FALSE(Round(p.r, start + 20 * kMs));  // the round after a sleep is productive
    EndRound();
  }
}

// A loop that yields twice a round (a socket call, then the key test) sleeps on
// what both halves looked at, whichever yield comes first.
TEST_F(WaitRules, ALoopWithTwoYieldsSleepsOnWhatBothHalvesProbed) {
  Pipe socket, keys;
  int64_t start = clock.NowNs();
  int sleptAt = 0;
  for (int half = 1; half <= 6 && !sleptAt; ++half) {
    uint64_t sleeps = idle::SleepCount();
    if (half % 2) {
      idle::Want(socket.r, POLLIN);
      idle::WantAt(start + 30 * kMs);
    } else {
      idle::Want(keys.r, POLLIN);
    }
    idle::Yield();
    if (idle::SleepCount() != sleeps) sleptAt = half;
  }
  EXPECT_EQ(sleptAt, 3);
  EXPECT_EQ(Slept(start), 30 * kMs);  // the deadline of the other half counts
}

TEST_F(WaitRules, AProductiveRoundNeverSleeps) {
  Pipe p;
  int64_t start = clock.NowNs();
  uint64_t sleeps = idle::SleepCount();
  struct Case {
    const char* name;
    bool foundFirst;
  } cases[] = {{"found before the probes", true}, {"found after them", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 3; ++i) {
      if (c.foundFirst) idle::Found();
      idle::Want(p.r, POLLIN);
      idle::WantAt(start + 50 * kMs);
      if (!c.foundFirst) idle::Found();
      idle::Yield();
    }
  }
  EXPECT_EQ(idle::SleepCount(), sleeps);
  EXPECT_EQ(Slept(start), 0);
}

TEST_F(WaitRules, AReadyDescriptorThatWasNotProbedDoesNotWakeTheSleep) {
  Pipe unread, probed;
  unread.Put();
  idle::Want(unread.r, POLLIN);  // probed before the loop last found something
  EndRound();
  int64_t start = clock.NowNs();
  Round(probed.r, start + 20 * kMs);
  Round(probed.r, start + 20 * kMs);
  EXPECT_EQ(Slept(start), 20 * kMs);
}

TEST_F(WaitRules, ALoopThatLookedAtNothingDoesNotSleep) {
  uint64_t sleeps = idle::SleepCount();
  for (int i = 0; i < 3; ++i) idle::Yield();
  EXPECT_EQ(idle::SleepCount(), sleeps);
  EXPECT_EQ(clock.unlimitedSleeps, 0);
}

TEST_F(WaitRules, WithoutADeadlineTheSleepHasNoLimit) {
  Pipe p;
  for (int i = 0; i < 2; ++i) {
    idle::Want(p.r, POLLIN);
    idle::Yield();
  }
  EXPECT_EQ(clock.unlimitedSleeps, 1);
}

TEST_F(WaitRules, AClosedDescriptorLeavesTheLoop) {
  Pipe kept;
  int64_t start = clock.NowNs();
  Round(kept.r, start + 10 * kMs);
  {
    Pipe closed;
    closed.Put();
    idle::Want(closed.r, POLLIN);
  }  // forgotten and closed
  Round(kept.r, start + 10 * kMs);
  EXPECT_EQ(Slept(start), 10 * kMs);
}

// A pump's interest, wanted on every yield or watched once, is waited for the same way.
TEST_F(WaitRules, WhatPumpsWantIsWaitedForButDoesNotMakeALoop) {
  for (bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "watched" : "wanted on every yield");
    Pipe p, loop;
    if (watched) idle::Watch(p.r, POLLIN);
    int id = idle::AddPump([&] {
      if (!watched) idle::Want(p.r, POLLIN);
      if (idle::ReadyInLastSleep(p.r)) {
        char c;
        ASSERT_EQ(read(p.r, &c, 1), 1);
        idle::Found();
      }
    });
    uint64_t sleeps = idle::SleepCount();
    for (int i = 0; i < 3; ++i) idle::Yield();  // only the pump looks: no loop to sleep in
    EXPECT_EQ(idle::SleepCount(), sleeps);
    int64_t start = clock.NowNs();
    p.Put();
    Round(loop.r, start + 40 * kMs);
    Round(loop.r, start + 40 * kMs);  // the pump's descriptor ends the sleep
    EXPECT_EQ(Slept(start), 0);
    idle::Yield();  // the round after: the pump reads what woke it
    Round(loop.r, start + 40 * kMs);
    Round(loop.r, start + 40 * kMs);  // nothing left: until the deadline
    EXPECT_EQ(Slept(start), 40 * kMs);
    idle::RemovePump(id);
    if (watched) {
      idle::Unwatch(p.r);
      p.Put();  // no longer waited for
      EndRound();
      start = clock.NowNs();
      Round(loop.r, start + 20 * kMs);
      Round(loop.r, start + 20 * kMs);
      EXPECT_EQ(Slept(start), 20 * kMs);
    }
    EndRound();
  }
}

TEST_F(WaitRules, PumpsRunEveryYieldAndMayRemoveThemselves) {
  int runs = 0;
  int id = 0;
  id = idle::AddPump([&] {
    ++runs;
    if (runs == 2) idle::RemovePump(id);
  });
  for (int i = 0; i < 4; ++i) idle::Yield();
  EXPECT_EQ(runs, 2);
}

TEST_F(WaitRules, NestedYieldFromAPumpReturnsAtOnce) {
  int nested = 0;
  int id = idle::AddPump([&] {
    ++nested;
    idle::WantAt(clock.NowNs() + 10 * kMs);
    idle::Yield();
  });
  int64_t start = clock.NowNs();
  idle::Found();
  idle::Yield();
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(Slept(start), 0);
  idle::RemovePump(id);
}

// A loop that goes on without finding anything fails loudly in builds with
// assertions, naming what its rounds waited for; a sound loop, however long,
// does not. Each loop runs far more rounds than the check allows.
TEST_F(WaitRules, ALoopThatKeepsFindingNothingIsCaughtSpinning) {
#ifdef NDEBUG
  GTEST_SKIP() << "the spin check is part of builds with assertions only";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kRounds = 100'000;
  struct Case {
    const char* name;
    std::function<void(Pipe&)> probe;  // one round's probe, on a pipe holding a byte
    const char* failure;               // null: the loop is sound
  };
  const Case cases[] = {
      {"a probe that says nothing", [](Pipe&) {}, "waited for: nothing"},
      {"a deadline alone never comes round", [](Pipe&) { idle::WantAt(INT64_MAX - 1); },
       "waited for: a deadline"},
      // The byte wakes every sleep at once; nobody says it was found.
      {"a ready descriptor never found", [](Pipe& p) { idle::Want(p.r, POLLIN); },
       "waited for: fd [0-9]+ \\(in\\)"},
      {"a ready descriptor found each round",
       [](Pipe& p) {
         pollfd ready{p.r, POLLIN, 0};
         if (poll(&ready, 1, 0) == 1) idle::Found();
         else idle::Want(p.r, POLLIN);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto loop = [&c] {
      Pipe p;
      p.Put();
      for (int i = 0; i < kRounds; ++i) {
        c.probe(p);
        idle::Yield();
      }
    };
    if (c.failure) {
      EXPECT_DEATH(loop(), std::string("idle wait: [0-9]+ rounds in a row found nothing; they ") +
                               c.failure);
    } else {
      loop();
    }
  }
}

// On the system's clock: a signal or a descriptor ends a sleep without limit,
// and a sleep to a deadline does not end before it.
void NoteAlarm(int) {}

TEST(WaitOnTheSystemClock, ASleepWithoutDeadlineEndsAtASignalOrADescriptor) {
  struct sigaction alarm = {}, previous = {};
  alarm.sa_handler = NoteAlarm;
  sigaction(SIGALRM, &alarm, &previous);  // without SA_RESTART: ppoll ends with EINTR
  for (bool bySignal : {true, false}) {
    SCOPED_TRACE(bySignal ? "a signal" : "a descriptor");
    Pipe p;
    idle::Found();
    idle::Yield();
    std::thread writer;
    if (bySignal) {
      itimerval once{{0, 0}, {0, 30'000}};
      setitimer(ITIMER_REAL, &once, nullptr);
    } else {
      writer = std::thread([&] {
        usleep(30'000);
        p.Put();
      });
    }
    uint64_t sleeps = idle::SleepCount();
    for (int i = 0; i < 2; ++i) {
      idle::Want(p.r, POLLIN);
      idle::Yield();  // the second returns only because of the signal or the byte
    }
    EXPECT_EQ(idle::SleepCount(), sleeps + 1);
    if (writer.joinable()) writer.join();
    pollfd ready{p.r, POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 0), bySignal ? 0 : 1);
  }
  sigaction(SIGALRM, &previous, nullptr);
}

TEST(WaitOnTheSystemClock, ASleepToADeadlineDoesNotEndBeforeIt) {
  Pipe p;
  idle::Found();
  idle::Yield();
  int64_t start = timing::MonotonicNs();
  int64_t at = start + 20 * kMs;
  for (int i = 0; i < 2; ++i) {
    idle::Want(p.r, POLLIN);
    idle::WantAt(at);
    idle::Yield();
  }
  EXPECT_GE(timing::MonotonicNs() - start, 20 * kMs);
}

}  // namespace
