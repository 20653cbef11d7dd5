#pragma once
// A session wired to a scripted console and a scripted host on the scripted network.
#include <string>

#include "platform/console/testing/scripted_console.h"
#include "telnet/relay.h"
#include "telnet/session.h"
#include "telnet/testing/scripted_host.h"

struct TestClient {
  console::ScriptedConsole crt;
  FakeStreamNet net;
  TelnetSession s;
  ScriptedHost host{net, s.connection};
  TelnetClient c{crt, net, s};

  TestClient() {
    crt.SetBreak(false);  // as at start-up: Ctrl+C is a key for the host
  }
  // The host sends the bytes and closes; the session runs until it ends.
  void RunWith(const std::string& bytes) {
    host.HostSends(bytes);
    host.HostCloses();
    RelayUntilEnd(c);
  }
  // A row of the visible screen, trailing blanks removed.
  std::string Row(int row) const { return crt.ScreenModel().RowText(row); }
};

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}
