#include "telnet/negotiation.h"

#include <string>

#include "telnet/control_sequence.h"
#include "telnet/relay.h"

uint8_t AnswerOption(TelnetSession& s, uint8_t verb, uint8_t option) {
  switch (verb) {
    case kWill:
      if (option == kOptionEcho) s.localEcho = false;  // the host echoes
      return option == kOptionEcho ? kDo : kDont;
    case kWont:
      if (option == kOptionEcho) s.localEcho = true;
      return kDont;
    case kDo:
      if (option == kOptionEcho) {
        s.localEcho = true;
        return kWill;
      }
      if (option == kOptionPcKeys) {
        s.pcKeys = true;
        return kWill;
      }
      if (option == kOptionTerminalType || option == kOptionWindowSize) {
        bool given = !s.terminalType.empty();
        (option == kOptionTerminalType ? s.typeGiven : s.sizeGiven) = given;
        return given ? kWill : kWont;
      }
      return kWont;
    default:  // kDont
      if (option == kOptionEcho) s.localEcho = false;
      if (option == kOptionPcKeys) s.pcKeys = false;
      if (option == kOptionTerminalType) s.typeGiven = false;
      if (option == kOptionWindowSize) s.sizeGiven = false;
      return kWont;
  }
}

Text TerminalTypeReport(const Text& name) {
  Text report{char(kIac), char(kSb), char(kOptionTerminalType), char(kTerminalTypeIs)};
  for (char c : name) {
    report += c;
    if (uint8_t(c) == kIac) report += c;
  }
  return report + char(kIac) + char(kSe);
}

Text WindowSizeReport() {
  // Both sizes are below 256, so no byte of them is IAC.
  return Text{char(kIac), char(kSb), char(kOptionWindowSize), 0, char(kScreenColumns), 0,
              char(kScreenRows), char(kIac), char(kSe)};
}

namespace {

// Shows the rest of a subnegotiation, up to and with its SE byte.
void ShowUntilSe(TelnetClient& c) {
  TelnetSession& s = c.s;
  do {
    s.ch = NextByte(c);
    if (s.streamEnded) return;
    c.crt.WriteChar(s.ch);
  } while (s.ch != kSe);
}

// With a terminal type to give, the host's request for it is answered; anything
// else is shown as without the setting. Only as many bytes are read ahead as
// can still be that request.
void AnswerSubnegotiation(TelnetClient& c) {
  TelnetSession& s = c.s;
  const Text request{char(kOptionTerminalType), char(kTerminalTypeSend), char(kIac), char(kSe)};
  Text head;
  while (head.size() < request.size() && request.compare(0, head.size(), head) == 0) {
    s.ch = NextByte(c);
    if (s.streamEnded) break;
    head += char(s.ch);
  }
  if (head == request) {
    SendToHost(c, TerminalTypeReport(s.terminalType));
    return;
  }
  c.crt.Write("SB ");
  for (char b : head) c.crt.WriteChar(uint8_t(b));
  if (!s.streamEnded && (head.empty() || uint8_t(head.back()) != kSe)) ShowUntilSe(c);
}

}  // namespace

void HandleCommand(TelnetClient& c) {
  TelnetSession& s = c.s;
  s.ch = NextByte(c);
  if (s.streamEnded) return;
  switch (s.ch) {
    case kSb:
      if (s.terminalType.empty()) {
        c.crt.Write("SB ");
        ShowUntilSe(c);
      } else {
        AnswerSubnegotiation(c);
      }
      return;
    case kDo:
    case kDont:
    case kWill:
    case kWont: {
      uint8_t verb = s.ch;
      s.ch = NextByte(c);
      if (s.streamEnded) return;
      uint8_t answer = AnswerOption(s, verb, s.ch);
      SendToHost(c, Text{static_cast<char>(kIac), static_cast<char>(answer), static_cast<char>(s.ch)});
      if (verb == kDo && answer == kWill && s.ch == kOptionWindowSize)
        SendToHost(c, WindowSizeReport());
      return;
    }
    default:
      c.crt.WriteLine("Unknown option - [" + std::to_string(s.ch) + "]");
  }
}
