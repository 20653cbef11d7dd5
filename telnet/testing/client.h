#pragma once
// A session wired to a test console and a scripted host.
#include <string>

#include "telnet/relay.h"
#include "telnet/session.h"
#include "telnet/testing/scripted_link.h"
#include "telnet/testing/test_console.h"

struct TestClient {
  TestConsole crt;
  ScriptedLink host;
  TelnetSession s;

  TestClient() {
    s.crt = &crt;
    s.link = &host;
  }
  // The host sends the bytes and closes; the session runs until it ends.
  void RunWith(const std::string& bytes) {
    host.HostSends(bytes);
    host.HostCloses();
    RelayUntilEnd(s);
  }
};

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}
