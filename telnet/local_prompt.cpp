/*
 * Runs the escape key's command prompt over a live session. RunLocalPrompt saves the screen, then
 * reads and parses one line at a time: status, send, help and errors loop back for another line,
 * while continue, close and quit return to the caller. The saved screen is put back for continue
 * alone. StatusLines and KeyName turn session state into text without changing it.
 */
#include "telnet/local_prompt.h"

#include <chrono>
#include <cstdio>

#include "netlib/address.h"
#include "telnet/relay.h"

// Control keys are written by adding 64: 29 becomes 93, which is ], so the result is ^].
Text KeyName(int key) {
  if (key == 127) return "^?";
  if (key >= 0 && key < 32) return Text{'^', char(key + 64)};
  return Text(1, char(key));
}

Text StatusLines(const TelnetSession& s) {
  // The steady clock keeps this free of wall clock changes. Hours are not folded into days: 90000
  // seconds show as 25:00:00.
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::steady_clock::now() - s.connectedAt).count();
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%lld:%02lld:%02lld", (long long)(seconds / 3600),
                (long long)(seconds / 60 % 60), (long long)(seconds % 60));
  Text lines = "Connected to " + s.hostText + " (" + NetAddressToText(s.serverAddress) +
               "), port " + std::to_string(s.port) + ", for " + elapsed + "\r\n";
  lines += "Received " + std::to_string(s.bytesReceived) + " bytes, sent " +
           std::to_string(s.bytesSent) + "\r\n";
  lines += Text("Echo (option 1): ") + (s.localEcho ? "local" : "by the host") +
           "; PC keys (option 200): " + (s.pcKeys ? "on" : "off") + "\r\n";
  // typeGiven and sizeGiven follow what was agreed with the host, so a type that is set but was
  // not asked for shows as not given.
  lines += "Terminal type (option 24): " + (s.typeGiven ? s.terminalType : Text("not given")) +
           "; window size (option 31): " + (s.sizeGiven ? "80 x 25" : "not given") + "\r\n";
  lines += "Escape key: " + KeyName(s.escapeKey) + "\r\n";
  return lines;
}

PromptAction RunLocalPrompt(TelnetClient& c) {
  TelnetSession& s = c.s;
  // This comes before SaveScreen so that whatever it brings to the screen is in the copy that
  // continue restores.
  FlushScreen(c);
  console::SavedScreen saved = c.crt.SaveScreen();
  c.crt.ShowCursor(true);
  if (c.crt.WhereX() != 1) c.crt.Write("\r");  // the prompt on a row of its own
  for (;;) {
    c.crt.Write("tollan> ");
    c.crt.Flush();
    PromptCommand command = ParsePromptCommand(c.crt.ReadLine(), uint8_t(s.escapeKey));
    switch (command.action) {
      case PromptAction::kContinue:
        c.crt.RestoreScreen(saved);
        c.crt.Flush();
        return PromptAction::kContinue;
      case PromptAction::kClose:
        c.crt.WriteLine("Connection closed.");
        return PromptAction::kClose;
      case PromptAction::kQuit:
        return PromptAction::kQuit;
      case PromptAction::kStatus:
        c.crt.Write(StatusLines(s));
        break;
      case PromptAction::kSend:
        SendToHost(c, command.bytes);
        break;
      case PromptAction::kHelp:
        c.crt.Write(PromptHelp());
        break;
      case PromptAction::kError:
        c.crt.WriteLine(command.message);
        break;
    }
  }
}
