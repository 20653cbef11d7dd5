#include "platform/wait/wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "platform/dos/clock.h"

namespace {

double MsSince(int64_t startNs) { return (dos::MonotonicNs() - startNs) / 1e6; }

// Leaves the wait idle, so that the next yield sleeps: none does right after an event.
void SettleIdle() {
  idle::NoteProgress();
  idle::Yield();
  usleep(1500);  // past the time the program is taken to act on its last event
}

TEST(Wait, IdleYieldSleepsUntilTheNoteDeadline) {
  SettleIdle();
  int64_t start = dos::MonotonicNs();
  idle::NoteDeadlineMs(30);
  uint64_t before = idle::SleepCount();
  idle::Yield();
  double ms = MsSince(start);
  EXPECT_EQ(idle::SleepCount(), before + 1);
  EXPECT_GE(ms, 29.0);
  EXPECT_LT(ms, 45.0);  // wakes in time for the deadline, not at the 100 ms cap (with room for a loaded machine)
}

TEST(Wait, AfterARoundWithNothingADeadlineBeyondTheCapIsSleptToInOneSleep) {
  SettleIdle();
  int64_t start = dos::MonotonicNs();
  idle::NoteDeadlineMs(400);
  uint64_t before = idle::SleepCount();
  idle::Yield();  // a short sleep first: nothing happened,
  EXPECT_LT(MsSince(start), 150.0);
  idle::Yield();  // so the rest in one
  EXPECT_EQ(idle::SleepCount(), before + 2);
  EXPECT_GE(MsSince(start), 399.0);
}

TEST(Wait, WithoutDeadlineSleepsAtMostTheCap) {
  SettleIdle();
  int64_t start = dos::MonotonicNs();
  idle::Yield();
  double ms = MsSince(start);
  EXPECT_GE(ms, 95.0);
  EXPECT_LT(ms, 150.0);
}

TEST(Wait, ProgressSkipsTheNextSleep) {
  SettleIdle();
  idle::NoteProgress();
  uint64_t before = idle::SleepCount();
  idle::Yield();
  EXPECT_EQ(idle::SleepCount(), before);
}

// A loop that ends because its deadline passed or a key came goes on to act on it, through
// calls that yield (a key check, a send) without I/O in between: none of them may sleep.
TEST(Wait, NoSleepWhileActingOnAnEvent) {
  struct Case {
    const char* name;
    void (*reach)();
  } cases[] = {
      {"slept to the deadline", [] {
         idle::NoteDeadlineMs(5);
         idle::Yield();
       }},
      {"found it passed", [] { idle::NoteDeadlinePassed(); }},
      {"read a key", [] { idle::NoteProgress(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettleIdle();
    c.reach();
    uint64_t before = idle::SleepCount();
    for (int i = 0; i < 3; ++i) idle::Yield();
    EXPECT_EQ(idle::SleepCount(), before);
    // Waiting for the next deadline sleeps again.
    idle::NoteDeadlineMs(5);
    idle::Yield();
    EXPECT_EQ(idle::SleepCount(), before + 1);
  }
}

TEST(Wait, ActingOnAPassedDeadlineEndsSoonWithoutANewOne) {
  SettleIdle();
  idle::NoteDeadlinePassed();
  usleep(2000);
  uint64_t before = idle::SleepCount();
  idle::Yield();  // the round the event was noted in
  idle::Yield();  // at a prompt, say: sleeping again after 1 ms
  EXPECT_EQ(idle::SleepCount(), before + 1);
}

TEST(Wait, ReadyDescriptorWakesAndIsLeftOutUntilRead) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  idle::WatchFd(p[0], POLLIN);
  ASSERT_EQ(write(p[1], "x", 1), 1);
  SettleIdle();
  // An operation may yield several times on its way to the read: none of those sleeps.
  int64_t start = dos::MonotonicNs();
  for (int i = 0; i < 5; ++i) idle::Yield();
  EXPECT_LT(MsSince(start), 10.0);
  // Nobody reads it: after a few wakes the sleeps ignore the pipe and run to the deadline.
  bool slept = false;
  for (int i = 0; i < 4 && !slept; ++i) {
    start = dos::MonotonicNs();
    idle::NoteDeadlineMs(20);
    idle::Yield();
    slept = MsSince(start) >= 19.0;
  }
  EXPECT_TRUE(slept);
  // Once read, it wakes sleeps again.
  char c;
  ASSERT_EQ(read(p[0], &c, 1), 1);
  idle::NoteProgress();
  idle::Yield();
  ASSERT_EQ(write(p[1], "y", 1), 1);
  start = dos::MonotonicNs();
  idle::NoteDeadlineMs(50);
  idle::Yield();
  EXPECT_LT(MsSince(start), 10.0);
  ASSERT_EQ(read(p[0], &c, 1), 1);
  idle::NoteProgress();
  idle::UnwatchFd(p[0]);
  close(p[0]);
  close(p[1]);
}

TEST(Wait, PumpsRunEveryYieldAndMayRemoveThemselves) {
  int runs = 0;
  int id = 0;
  id = idle::AddPump([&] {
    ++runs;
    if (runs == 2) idle::RemovePump(id);
  });
  for (int i = 0; i < 4; ++i) {
    idle::NoteProgress();
    idle::Yield();
  }
  EXPECT_EQ(runs, 2);
}

TEST(Wait, NestedYieldFromAPumpReturnsAtOnce) {
  int nested = 0;
  int id = idle::AddPump([&] {
    ++nested;
    idle::Yield();
  });
  idle::NoteProgress();
  idle::Yield();
  EXPECT_EQ(nested, 1);
  idle::RemovePump(id);
}

}  // namespace
