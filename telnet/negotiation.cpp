#include "telnet/negotiation.h"

#include <string>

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
      return kWont;
    default:  // kDont
      if (option == kOptionEcho) s.localEcho = false;
      if (option == kOptionPcKeys) s.pcKeys = false;
      return kWont;
  }
}

namespace {

void ShowSubnegotiation(TelnetSession& s) {
  s.crt->Write("SB ");
  do {
    s.ch = NextByte(s);
    if (s.streamEnded) return;
    s.crt->WriteChar(s.ch);
  } while (s.ch != kSe);
}

}  // namespace

void HandleCommand(TelnetSession& s) {
  s.ch = NextByte(s);
  if (s.streamEnded) return;
  switch (s.ch) {
    case kSb:
      ShowSubnegotiation(s);
      return;
    case kDo:
    case kDont:
    case kWill:
    case kWont: {
      uint8_t verb = s.ch;
      s.ch = NextByte(s);
      if (s.streamEnded) return;
      uint8_t answer = AnswerOption(s, verb, s.ch);
      s.link->Send(Text{static_cast<char>(kIac), static_cast<char>(answer), static_cast<char>(s.ch)});
      return;
    }
    default:
      s.crt->WriteLine("Unknown option - [" + std::to_string(s.ch) + "]");
  }
}
