/*
 * Drives the prompt with a scripted host and scripted keys, then checks the bytes sent, the screen
 * and the session flags. PromptClient sets the escape key to 29, so \x1d among the pushed keys
 * opens the prompt and the keys after it are read as command lines until one leaves it. Keys and
 * host bytes are queued first; RelayTurn or RelayUntilEnd then works through them. The status text
 * is also tested on a bare session.
 */
#include "telnet/local_prompt.h"

#include <gtest/gtest.h>

#include "platform/wait/wait.h"
#include "telnet/testing/client.h"

namespace {

struct PromptClient : TestClient {
  PromptClient() {
    s.escapeKey = 29;
    s.escapePrompt = true;
    s.hostText = "example";
    s.serverAddress = 0x0100007f;  // 127.0.0.1, in network order
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(Row(row));
    return rows;
  }
};

TEST(LocalPrompt, CommandsRunAndTheScreenComesBackAsItWas) {
  PromptClient client;
  // A full screen with the cursor on the bottom row: the prompt's lines scroll it.
  client.host.HostSends("top\x1b[12;30Hmiddle\x1b[25;1Hbottom$ ");
  while (!client.s.pending.empty() || client.host.Waiting() > 0) ShowReceived(client.c);
  FlushScreen(client.c);
  std::vector<std::string> before = client.Rows();
  // ls goes to the host, \x1d opens the prompt, four command lines follow, the blank line
  // continues the session, and pwd goes to the host again.
  client.crt.PushKeys("ls\x1dstatus\nhelp\nbogus\nsend ayt\n\npwd");
  client.crt.EndInput();
  while (client.crt.KeyPressed()) RelayTurn(client.c);
  EXPECT_EQ(client.host.sent(), "ls\xff\xf6pwd");
  std::vector<std::string> after = client.Rows();
  // Index 24 is screen row 25, as Row counts from 1. The prompt text is 8 characters and the echo
  // 5, which leaves the cursor at column 14.
  before[24] = "bottom$ lspwd";  // echoed locally: before the prompt, and after it
  EXPECT_EQ(after, before);
  EXPECT_EQ(client.crt.WhereX(), 14);
  EXPECT_EQ(client.crt.WhereY(), 25);
  // Restoring the screen took the prompt's lines off the rows, so they are looked for in the
  // console's output instead.
  std::string shown = client.crt.Output();
  for (const char* line : {"tollan> status\nConnected to example (127.0.0.1), port 23, for ",
                           "tollan> help\nclose ", "tollan> bogus\nunknown command: bogus",
                           "tollan> send ayt\ntollan>\n"}) {
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\nin:\n" << shown;
  }
}

TEST(LocalPrompt, CloseAndQuitEndTheSessionAndSendNothing) {
  struct Case {
    std::string keys;
    bool closed, escaped;
  } cases[] = {{"ab\x1d" "close\ncd", true, false},
               {"ab\x1d" "quit\ncd", false, true},
               {"ab\x1d" "cl\n", true, false}};
  for (const Case& c : cases) {
    PromptClient client;
    client.s.localEcho = false;
    client.crt.PushKeys(c.keys);
    client.crt.EndInput();
    RelayUntilEnd(client.c);  // the host never closes: the prompt ends the session
    EXPECT_EQ(client.host.sent(), "ab") << c.keys;
    EXPECT_EQ(client.s.closed, c.closed) << c.keys;
    EXPECT_EQ(client.s.escaped, c.escaped) << c.keys;
    EXPECT_FALSE(SessionGoesOn(client.c));
  }
}

// Input ends in the middle of a command line. That must count as going back, not as close or quit,
// so later host output still shows and the unfinished st is not sent.
TEST(LocalPrompt, EndOfInputAtThePromptGoesBackToTheSession) {
  PromptClient client;
  client.crt.PushKeys("\x1dst");
  client.crt.EndInput();
  RelayTurn(client.c);
  client.host.HostSends("later");
  client.host.HostCloses();
  RelayUntilEnd(client.c);
  EXPECT_FALSE(client.s.closed);
  EXPECT_FALSE(client.s.escaped);
  EXPECT_EQ(client.Row(1), "later");
  EXPECT_EQ(client.host.sent(), "");
}

TEST(LocalPrompt, OpensDuringAWaitInsideASequence) {
  PromptClient client;
  client.s.localEcho = false;
  client.host.HostSends("x\x1b[1");  // and nothing more for now
  int turns = 0;
  // While turns is 0 the pump waits until the client has used up the first bytes, so the keys
  // arrive when it is waiting inside the sequence. After that it counts its own calls: at 5 it
  // sends the rest of the sequence, and at 30 it closes the host, which lets RelayUntilEnd return.
  int pump = idle::AddPump([&] {
    if (turns > 0 || !client.s.pending.empty() || client.host.Waiting() > 0) {
      if (turns > 0) ++turns;
      if (turns == 5) client.host.HostSends(";7H");
      if (turns == 30) client.host.HostCloses();
      return;
    }
    turns = 1;
    client.crt.PushKeys("k\x1dsend brk\n\n");
  });
  RelayUntilEnd(client.c);
  // The pump refers to turns and client, so it must be gone before they are.
  idle::RemovePump(pump);
  EXPECT_EQ(client.host.sent(), "\xff\xf3k");  // the key held in the wait goes after it
  EXPECT_EQ(client.Row(1), "x");
  // The two halves join to ESC [ 1;7H, which is column 7 of row 1, even though the prompt ran
  // between them.
  EXPECT_EQ(client.crt.WhereX(), 7);
  EXPECT_EQ(client.crt.WhereY(), 1);
}

TEST(LocalPrompt, StatusNamesTheConnectionTheCountsAndTheOptions) {
  TelnetSession s;
  s.hostText = "h";
  s.serverAddress = 0x0200000a;  // 10.0.0.2
  s.port = 2323;
  // Elapsed time is cut to whole seconds, so the short delay until StatusLines reads the clock
  // does not show: 3725 is 3600 + 2 x 60 + 5, or 1:02:05.
  s.connectedAt = std::chrono::steady_clock::now() - std::chrono::seconds(3725);
  s.bytesReceived = 1234;
  s.bytesSent = 56;
  s.localEcho = false;
  s.terminalType = "vt100";
  s.typeGiven = true;
  s.escapeKey = 1;
  EXPECT_EQ(StatusLines(s),
            "Connected to h (10.0.0.2), port 2323, for 1:02:05\r\n"
            "Received 1234 bytes, sent 56\r\n"
            "Echo (option 1): by the host; PC keys (option 200): off\r\n"
            "Terminal type (option 24): vt100; window size (option 31): not given\r\n"
            "Escape key: ^A\r\n");
}

TEST(LocalPrompt, BytesAreCountedEachWay) {
  PromptClient client;
  client.crt.PushKeys("abc");
  client.host.HostSends("\xff\xfd\x18" "0123456789");  // DO 24: WONT 24 goes back
  RelayTurn(client.c);
  client.host.HostCloses();
  RelayUntilEnd(client.c);
  // Telnet commands count as well as text: the 3 bytes of DO 24 and 10 digits come in, and 3 typed
  // keys and the 3-byte answer go out.
  EXPECT_EQ(client.s.bytesReceived, 13u);
  EXPECT_EQ(client.s.bytesSent, 6u);
}

}  // namespace
