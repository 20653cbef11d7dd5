/*
 * Drives the console through its public calls with scripted keys and compares the returned values,
 * the captured text and the cursor. The fixture installs a fresh console before each of its tests
 * and removes it afterwards; the chain tests work on the global ExitProc and ExitCode instead.
 * Those that end the process do so in a child, so neither the exit nor the changed globals reach
 * the other tests.
 */
#include "platform/console/testing/scripted_console.h"

#include <gtest/gtest.h>

#include "platform/console/exit_chain.h"

namespace console {
namespace {

class ScriptedConsoleTest : public testing::Test {
 protected:
  void SetUp() override { SetConsole(&con); }
  void TearDown() override { SetConsole(nullptr); }
  ScriptedConsole con;
};

TEST_F(ScriptedConsoleTest, ReadLineEchoesAndEdits) {
  struct Case {
    std::string keys, line, echo;
  };
  // In the second case two backspaces cut "hoxt" to "ho" before "st" follows. The third shows that
  // backspace on an empty line, Escape and code 1 leave no trace; its literal is split because
  // \x01c would be read as one escape. In the fourth a single backspace removes both bytes of the
  // two-byte character.
  for (const Case& c : {Case{"host\r", "host", "? host\n"},
                        Case{"hoxt\b\bst\n", "host", "? host\n"},
                        Case{"\b\bab\x1b\x01" "c\r", "abc", "? abc\n"},
                        Case{"x\xc3\xa9\b\r", "x", "? x\n"},
                        Case{"\xe9\b!\r", "!", "? !\n"}}) {
    ScriptedConsole s;
    SetConsole(&s);
    s.PushKeys(c.keys);
    Crt().Write("? ");
    EXPECT_EQ(Crt().ReadLine(), c.line);
    EXPECT_EQ(s.Output(), c.echo);
  }
}

TEST_F(ScriptedConsoleTest, ReadLineKeepsAtMost255Characters) {
  con.PushKeys(std::string(300, 'a') + "\r");
  EXPECT_EQ(Crt().ReadLine(), std::string(255, 'a'));
}

TEST_F(ScriptedConsoleTest, ReadLineAtEndOfInputGivesWhatCame) {
  con.PushKeys("partial");
  con.EndInput();
  EXPECT_EQ(Crt().ReadLine(), "partial");
  EXPECT_TRUE(Crt().InputEnded());
  EXPECT_EQ(Crt().ReadLine(), "");
  // Each of the two calls ended a row, the second an empty one.
  EXPECT_EQ(con.Output(), "partial\n\n");
}

TEST_F(ScriptedConsoleTest, KeysArriveAtTheNextKeyTest) {
  EXPECT_FALSE(Crt().KeyPressed());
  con.PushKeys("+-");
  EXPECT_TRUE(Crt().KeyPressed());
  EXPECT_EQ(Crt().ReadKey(), '+');
  EXPECT_EQ(Crt().ReadKey(), '-');
  EXPECT_FALSE(Crt().KeyPressed());
  EXPECT_FALSE(Crt().InputEnded());
  con.EndInput();
  EXPECT_TRUE(Crt().InputEnded());
}

TEST_F(ScriptedConsoleTest, IdleHookFeedsTheWait) {
  // Two calls of the hook push nothing and the wait goes round again; the third brings the Escape,
  // code 27.
  int calls = 0;
  con.OnIdle([&] {
    if (++calls == 3) con.PushKeys("\x1b");
  });
  EXPECT_EQ(Crt().ReadKey(), 27);
  EXPECT_EQ(calls, 3);
}

TEST_F(ScriptedConsoleTest, CtrlCIsAKeyWithTheBreakOff) {
  Crt().SetBreak(false);
  con.PushKeys("\x03");
  EXPECT_EQ(Crt().ReadKey(), 3);
}

TEST_F(ScriptedConsoleTest, TranscriptAddsTheUnfinishedRow) {
  Crt().WriteLine("Connected");
  Crt().Write("$ ");
  EXPECT_EQ(con.Output(), "Connected\n");
  EXPECT_EQ(con.Transcript(), "Connected\n$\n");
  EXPECT_EQ(Crt().WhereX(), 3);
  EXPECT_EQ(Crt().WhereY(), 2);
}

TEST_F(ScriptedConsoleTest, NewBufferKeepsWhatWasWritten) {
  Crt().Write("ferrix");
  // The unfinished row must reach the capture before the buffer is replaced, hence "ferrix" on a
  // row of its own in the transcript.
  Crt().SetScreenSize(80, 750);
  EXPECT_EQ(Crt().ScreenRows(), 25);
  EXPECT_EQ(Crt().WhereY(), 1);
  Crt().Write("Host : ");
  EXPECT_EQ(con.Transcript(), "ferrix\nHost :\n");
}

int chainOrder = 0;
ExitProcedure savedFirst = nullptr, savedSecond = nullptr;
void FirstHandler() {
  ExitProc = savedFirst;
  chainOrder = chainOrder * 10 + 1;
}
void SecondHandler() {
  ExitProc = savedSecond;
  chainOrder = chainOrder * 10 + 2;
}

TEST(ExitChain, RunsTheHandlersLastInstalledFirst) {
  chainOrder = 0;
  savedFirst = ExitProc;
  ExitProc = FirstHandler;
  savedSecond = ExitProc;
  ExitProc = SecondHandler;
  RunExitChain();
  // SecondHandler makes 0 into 2 and puts FirstHandler back, which makes it 2 * 10 + 1 = 21.
  EXPECT_EQ(chainOrder, 21);
  EXPECT_EQ(ExitProc, nullptr);
}

TEST(ExitChain, ScopedHandlersRunOnceInTheirTurnAndRestoreTheChain) {
  chainOrder = 0;
  savedFirst = ExitProc;
  ExitProc = FirstHandler;  // a handler installed by hand, beneath them
  {
    ExitHandler outer([] { chainOrder = chainOrder * 10 + 3; });
    {
      ExitHandler inner([] { chainOrder = chainOrder * 10 + 4; });
    }  // leaving its scope first runs it
    EXPECT_EQ(chainOrder, 4);
    RunExitChain();
    // The 4 left by inner grows to 43 through outer and to 431 through FirstHandler.
    EXPECT_EQ(chainOrder, 431);
    EXPECT_EQ(ExitProc, nullptr);
  }  // run already: not again
  EXPECT_EQ(chainOrder, 431);
}

void WriteBye() {
  Crt().Write("bye");
  _exit(ExitCode == 7 ? 0 : 1);  // the handler saw the code; leave before gtest's own exit
}

TEST(ExitChainDeathTest, CtrlCWithTheBreakOnEndsThroughTheChain) {
  // Status 0 tells that WriteBye ran and saw the 7; status 2 would mean that the break never ended
  // the program.
  EXPECT_EXIT(
      {
        ScriptedConsole s;
        SetConsole(&s);
        ExitCode = 7;
        ExitProc = WriteBye;
        s.PushKeys("a\x03");
        Crt().KeyPressed();
        Crt().ReadKey();  // the break comes in its turn, after the "a"
        Crt().KeyPressed();
        _exit(2);
      },
      testing::ExitedWithCode(0), "");
}

void SetCodeThree() { ExitCode = 3; }

TEST(ExitChainDeathTest, HaltEndsWithTheCodeTheHandlersLeave) {
  // The handler replaces the 9 given to Halt, so the process ends with 3.
  EXPECT_EXIT(
      {
        ExitProc = SetCodeThree;
        Halt(9);
      },
      testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace console
