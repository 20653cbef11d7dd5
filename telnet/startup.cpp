#include "telnet/startup.h"

#include "netlib/address.h"
#include "netlib/datagram.h"
#include "netlib/failure.h"
#include "netlib/netconfig.h"
#include "netlib/resolve.h"
#include "netlib/session.h"
#include "netlib/settings.h"
#include "netlib/stream.h"
#include "platform/console/exit_chain.h"
#include "telnet/escape_key.h"
#include "telnet/relay.h"
#include "telnet/socket_link.h"

TelnetSession Telnet;

namespace {

// tollan's sockets follow the plain rules.
constexpr NetOptions kTollanSockets{};

SocketLink connectionLink(Telnet.connection);
bool connectionHeld = false;  // the connection's handle is ours to close

// The rest of the line typed at the prompt: the number at its start.
uint16_t PortNumber(Text text) { return static_cast<uint16_t>(TakeLeadingInt(text)); }

void ReadSettings(TelnetSession& s) {
  // From the command line only: the environment's TERM names the terminal
  // tollan runs in, not the one it emulates.
  Text term = OptionValue("term");
  if (term != NotFound) s.terminalType = term.empty() ? Text("tollan") : term;
  Text escape = SettingValue("escape");
  if (escape != NotFound) s.escapeKey = EscapeKey(escape);
}

void AskForHost(TelnetSession& s) {
  s.crt->Write("Host : ");
  Text line = s.crt->ReadLine();
  Text rest = AfterFirstWord(line);
  if (!rest.empty()) s.port = PortNumber(rest);
  s.hostText = FirstWord(line);
}

void ReleaseConnection(bool abortive) {
  if (!connectionHeld) return;
  connectionHeld = false;
  if (abortive) {
    AbortSocket(Telnet.connection);
  } else {
    CloseSocket(Telnet.connection);
  }
}

}  // namespace

void TelnetExit() {
  ReleaseConnection(true);
  NetCleanup();
}

int RunTelnetSession() {
  TelnetSession& s = Telnet;
  s.serverAddress = 0;
  ResolveHostPort(s.hostText, s.serverAddress, s.port);
  if (s.serverAddress == 0) return EndHostUnknown("tollan", s.hostText, LastNetError());
  s.crt->WriteLine("Trying " + AddressToText(s.serverAddress));
  s.crt->Flush();
  bool opened = ConnectStream(s.serverAddress, 0, s.port, false, s.connection, kTollanSockets);
  connectionHeld = s.connection.handle != winsock::INVALID_SOCKET;
  if (!opened) {
    int code = EndNotConnected("tollan", s.serverAddress, s.port, s.connection.lastError);
    ReleaseConnection(true);
    return code;
  }
  s.crt->WriteLine("Connected");
  RelayUntilEnd(s);
  if (s.escaped) console::Halt(255);  // as when the window is closed: the connection aborted
  ReleaseConnection(false);
  return 0;
}

int TelnetStartup() {
  TelnetSession& s = Telnet;
  console::ExitCode = 255;  // what the program ends with if the console is closed under it
  s.crt = &console::Crt();
  s.link = &connectionLink;
  s.crt->WriteLine("tollan - Telnet client");
  s.hostText = PositionalParam(1);
  Text portText = PositionalParam(2);
  // The parameter must be a number as a whole: "23x" gives port 0.
  if (!portText.empty()) s.port = static_cast<uint16_t>(TextToInt(portText));
  ReadSettings(s);
  s.crt->SetBreak(false);
  s.crt->SetKeySequences(true);
  if (s.hostText.empty()) AskForHost(s);
  if (!NetStartup(LoadNetConfig())) return EndNoSession("tollan");
  console::ExitHandler atExit(TelnetExit);
  return RunTelnetSession();
}
