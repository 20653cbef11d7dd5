#include "ftp/secure.h"

#include "ftp/control.h"
#include "ftp/keyboard.h"
#include "netlib/net_address.h"
#include "netlib/deadline.h"
#include "platform/process/exit_report.h"

namespace {

constexpr int32_t kHandshakeSeconds = 30;

Text ServerText(const FtpSession& ftp) {
  return NetAddressToHostPortText(ftp.serverAddress, ftp.serverPort);
}

bool EndWithoutTls(FtpClient& c, const Text& reason) {
  process::RecordFailure(process::kExitNoTls, "ferrix", ServerText(c.ftp),
                         reason + "; the password was not sent");
  return false;
}

enum class Handshake { Done, Failed, Broken };

// The handshake on one connection: like every wait of the client, ended by Ctrl+C,
// by the user's wish to end a stalled session, or by the control connection's loss.
Handshake RunHandshake(FtpClient& c, NetSocket& sock, bool resume, Text& reason) {
  if (!c.net.BeginTls(sock, *c.tls, resume, reason)) return Handshake::Failed;
  TickTime deadline = DeadlineAfterSeconds(kHandshakeSeconds);
  TickTime stalled = DeadlineAfterSeconds(kStallSeconds);
  for (;;) {
    switch (c.net.StepTls(sock, *c.tls, reason)) {
      case tls::Step::Done:
        return Handshake::Done;
      case tls::Step::Failed:
        return Handshake::Failed;
      case tls::Step::Waiting:
        break;
    }
    if (DeadlinePassed(deadline)) {
      reason = "no TLS handshake within " + IntToText(kHandshakeSeconds) + " seconds";
      return Handshake::Failed;
    }
    if (&sock != &c.ftp.control && !ControlOpen(c)) {
      reason = "the control connection was lost";
      return Handshake::Failed;
    }
    // The key test is the round's yield: it sleeps until the socket or a key.
    if (WaitEndedByUser(c, stalled)) {
      c.ftp.userBreak = false;
      return Handshake::Broken;
    }
  }
}

}  // namespace

bool TlsWanted(const FtpClient& c) { return c.tls != nullptr; }

bool SecureControl(FtpClient& c, bool implicit) {
  FtpSession& ftp = c.ftp;
  std::string setUp;
  if (!c.tls->Ready(setUp)) return EndWithoutTls(c, CutText("TLS cannot be set up: " + setUp));
  if (!implicit) {
    Text reply;
    if (!SendCommand(c, "AUTH", "TLS", reply))
      return EndWithoutTls(c, CutText("no answer to AUTH TLS: " + reply));
    Text code = reply;
    // RFC 4217: 234 is the only yes; anything else leaves the connection in the clear.
    if (TakeLeadingInt(code) != 234)
      return EndWithoutTls(c, CutText("the server refused TLS: " + reply));
  }
  Text reason;
  switch (RunHandshake(c, ftp.control, false, reason)) {
    case Handshake::Done:
      return true;
    case Handshake::Broken:
      return EndWithoutTls(c, "the TLS handshake was broken off");
    case Handshake::Failed:
      break;
  }
  return EndWithoutTls(c, reason);
}

bool ProtectData(FtpClient& c) {
  FtpSession& ftp = c.ftp;
  if (!TlsWanted(c) || ftp.dataProtected) return true;
  Text reply;
  if (!SendCommand(c, "PBSZ", "0", reply)) return false;
  Text code = reply;
  if (TakeLeadingInt(code) / 100 == 2) {
    if (!SendCommand(c, "PROT", "P", reply)) return false;
    code = reply;
    ftp.dataProtected = TakeLeadingInt(code) / 100 == 2;
  }
  if (!ftp.dataProtected) {
    c.con.WriteLine("The server refuses protected data connections");
    ftp.dataFailure = "the server refuses protected data connections: " + reply;
  }
  return ftp.dataProtected;
}

bool SecureData(FtpClient& c) {
  if (!TlsWanted(c)) return true;
  Text reason;
  // Servers take a data connection only in the control connection's session
  // (vsftpd's require_ssl_reuse).
  switch (RunHandshake(c, c.ftp.data, true, reason)) {
    case Handshake::Done:
      return true;
    case Handshake::Broken:
      return false;
    case Handshake::Failed:
      break;
  }
  c.con.WriteLine("No TLS on the data connection: " + reason);
  c.ftp.dataFailure = "no TLS on the data connection: " + reason;
  return false;
}
