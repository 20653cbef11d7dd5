// A session with the "term" and "escape" settings taken from the input, fed
// arbitrary host bytes and keys: every answer it sends must be one the option
// table, the terminal type, the window size or the cursor report allows.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "telnet/escape_key.h"
#include "telnet/negotiation.h"
#include "telnet/testing/client.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsAnswer(const std::string& send, const TelnetSession& s) {
  if (send.size() == 3 && uint8_t(send[0]) == kIac) {
    uint8_t verb = uint8_t(send[1]);
    return verb == kWill || verb == kWont || verb == kDo || verb == kDont;
  }
  if (send == WindowSizeReport()) return !s.terminalType.empty();
  if (send.size() > 2 && send[0] == '\x1b' && send[1] == '[' && send.back() == 'R') return true;
  return !s.terminalType.empty() && send == TerminalTypeReport(s.terminalType);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  TestClient client;
  client.s.terminalType = in.ConsumeRandomLengthString(64);
  Text escape = in.ConsumeRandomLengthString(4);
  if (in.ConsumeBool()) client.s.escapeKey = EscapeKey(escape);
  std::string keys = in.ConsumeRandomLengthString(64);
  client.crt.PushKeys(keys);
  client.crt.EndInput();
  client.RunWith(in.ConsumeRemainingBytesAsString());
  // Any other send is keys: typed ones, or what the key rules make of them.
  const std::string made("\r\n\x08\x7f", 4);
  for (const std::string& send : client.host.sends()) {
    if (IsAnswer(send, client.s)) continue;
    for (char c : send)
      Check(c == 0 || keys.find(c) != std::string::npos || made.find(c) != std::string::npos);
  }
  Check(!client.s.escaped || client.s.escapeKey >= 0);
  return 0;
}
