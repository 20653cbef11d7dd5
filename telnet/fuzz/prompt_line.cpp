// The local prompt's command lines: parsed alone, a line gives a well-formed command
// whatever its bytes (the same in any case of its letters); run at the prompt over a
// session, only send puts bytes on the wire, exactly those it parsed to, and after
// continue the screen is as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "telnet/local_prompt.h"
#include "telnet/testing/client.h"
#include "tests/fuzz/check.h"

namespace {

bool WellFormed(const PromptCommand& c, uint8_t escapeKey) {
  if ((c.action == PromptAction::kError) == c.message.empty()) return false;
  if (c.message.size() > kMaxTextLength) return false;
  if (c.action != PromptAction::kSend) return c.bytes.empty();
  if (c.bytes.size() == 2 && uint8_t(c.bytes[0]) == 255) {
    uint8_t b = uint8_t(c.bytes[1]);
    if (b == 236 || b == 237 || (b >= 243 && b <= 246)) return true;
  }
  Text key(escapeKey == 255 ? 2 : 1, char(escapeKey));
  return c.bytes == key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  uint8_t escapeKey = in.ConsumeIntegral<uint8_t>();
  std::string screenBytes = in.ConsumeRandomLengthString(2100);  // the screen at the escape key
  std::vector<std::string> lines;
  while (in.remaining_bytes() > 0 && lines.size() < 8) {
    std::string line = in.ConsumeRandomLengthString(kMaxTextLength);
    PromptCommand command = ParsePromptCommand(line, escapeKey);
    FuzzCheck(WellFormed(command, escapeKey));
    PromptCommand upper = ParsePromptCommand(UpperCase(line), escapeKey);
    FuzzCheck(upper.action == command.action && upper.bytes == command.bytes);
    lines.push_back(line);
  }

  // The lines typed at the prompt: the console's line editor takes what a key can be.
  TestClient client;
  client.s.escapeKey = 29;
  client.s.escapePrompt = true;
  client.s.localEcho = false;
  client.crt.Write(screenBytes);
  console::SavedScreen before = client.crt.SaveScreen();
  std::string keys = "\x1d", wire;
  bool ends = false, back = false;
  for (const std::string& line : lines) {
    std::string typed;
    for (char c : line) {
      if (uint8_t(c) >= 32 && c != 127 && c != '\n') typed += c;
    }
    keys += typed + "\n";
    PromptCommand command = ParsePromptCommand(typed, 29);
    if (command.action == PromptAction::kSend) wire += command.bytes;
    if (command.action == PromptAction::kContinue || command.action == PromptAction::kClose ||
        command.action == PromptAction::kQuit) {
      ends = command.action != PromptAction::kContinue;
      back = true;
      break;
    }
  }
  client.crt.PushKeys(back ? keys : keys + "\n");
  client.crt.EndInput();
  RelayKeys(client.c);
  FuzzCheck(client.host.sent() == wire);
  if (!ends) {
    console::SavedScreen after = client.crt.SaveScreen();
    FuzzCheck(after.cells == before.cells && after.column == before.column && after.row == before.row);
  }
  return 0;
}
