#include "telnet/startup.h"

#include "netlib/address.h"
#include "netlib/failure.h"
#include "netlib/netconfig.h"
#include "netlib/program_settings.h"
#include "netlib/settings.h"
#include "platform/console/exit_chain.h"
#include "telnet/escape_key.h"
#include "telnet/relay.h"

namespace {

// The rest of the line typed at the prompt: the number at its start.
uint16_t PortNumber(Text text) { return static_cast<uint16_t>(TakeLeadingInt(text)); }

bool SwitchedOff(const Text& value) {
  Text v = LowerCase(value);
  return v == "0" || v == "no" || v == "off" || v == "false";
}

void ReadSettings(TelnetSession& s) {
  // From the command line only: the environment's TERM names the terminal
  // tollan runs in, not the one it emulates.
  Text term = OptionValue("term");
  if (term != NotFound) s.terminalType = term.empty() ? Text("tollan") : term;
  // escape=prompt, and modern, make the key (Ctrl+] unless escape names another) open
  // the local prompt instead of ending at once.
  Text escape = SettingValue("escape");
  bool modern = AdditionOn(kModernKey);
  if (LowerCase(escape) == "prompt") {
    s.escapeKey = kDefaultEscapeKey;
    s.escapePrompt = true;
  } else if (modern && escape != NotFound && SwitchedOff(escape)) {
    return;  // -modern -escape=off: the prompt off again, Ctrl+] a key for the host
  } else if (escape != NotFound) {
    s.escapeKey = EscapeKey(escape);
    s.escapePrompt = modern;
  } else if (modern) {
    s.escapeKey = kDefaultEscapeKey;
    s.escapePrompt = true;
  }
}

void AskForHost(TelnetClient& c) {
  TelnetSession& s = c.s;
  c.crt.Write("Host : ");
  Text line = c.crt.ReadLine();
  Text rest = AfterFirstWord(line);
  if (!rest.empty()) s.port = PortNumber(rest);
  s.hostText = FirstWord(line);
}

// Closes the connection once, however the program ends: a handle the open left is ours
// to close, and after the close it is not ours any more, even if the close failed.
void ReleaseConnection(StreamNet& net, NetSocket& connection, bool abortive) {
  if (!HasHandle(connection)) return;
  if (abortive) {
    net.Abort(connection);
  } else {
    net.Close(connection);
  }
  DropHandle(connection);
}

}  // namespace

void TelnetExit(TelnetClient& c) {
  ReleaseConnection(c.net, c.s.connection, true);
  c.net.NetCleanup();
}

int RunTelnetSession(TelnetClient& c) {
  TelnetSession& s = c.s;
  std::vector<NetAddress> addresses = c.net.LookupHost(s.hostText, s.port);
  if (addresses.empty()) {
    s.serverAddress = {};
    return EndHostUnknown("tollan", s.hostText, c.net.LookupError());
  }
  // Each address in turn (a name's IPv6 and IPv4 ones with inet6), a line for each.
  bool connected = c.net.ConnectInTurn(addresses, s.port, s.connection, s.serverAddress, true,
                                       [&c](const NetAddress& address) {
                                         c.crt.WriteLine("Trying " + NetAddressToText(address));
                                         c.crt.Flush();
                                       });
  if (!connected) {
    int code = EndNotConnected("tollan", s.serverAddress, s.port, s.connection.lastError);
    ReleaseConnection(c.net, s.connection, true);
    return code;
  }
  c.crt.WriteLine("Connected");
  s.connectedAt = std::chrono::steady_clock::now();
  RelayUntilEnd(c);
  if (s.escaped) console::Halt(255);  // as when the window is closed: the connection aborted
  ReleaseConnection(c.net, s.connection, false);
  return 0;
}

int RunTollan(TelnetClient& c) {
  TelnetSession& s = c.s;
  console::ExitCode = 255;  // what the program ends with if the console is closed under it
  c.crt.WriteLine("tollan - Telnet client");
  s.hostText = PositionalParam(1);
  Text portText = PositionalParam(2);
  // The parameter must be a number as a whole: "23x" gives port 0.
  if (!portText.empty()) s.port = static_cast<uint16_t>(TextToInt(portText));
  ReadSettings(s);
  c.crt.SetBreak(false);
  c.crt.SetKeySequences(true);
  if (s.hostText.empty()) AskForHost(c);
  if (!c.net.NetStartup(LoadNetConfig())) return EndNoSession("tollan");
  console::ExitHandler atExit([&c] { TelnetExit(c); });
  return RunTelnetSession(c);
}
