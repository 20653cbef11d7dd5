#include "ftp/session.h"

#include "ftp/command_loop.h"
#include "ftp/control.h"
#include "ftp/keyboard.h"
#include "ftp/netware.h"
#include "ftp/secure.h"
#include "ftp/session_log.h"
#include "ftp/url_fetch.h"
#include "netlib/failure.h"
#include "platform/process/exit_report.h"

Text AnonymousPassword(StreamNet& net, const Text& name) {
  Text user = name;
  uint8_t connection = NetWareConnectionNumber();
  if (connection > 0) user = NetWareLoginName(connection);
  Text host;
  NetAddress local = net.LocalAddress();
  if (!net.AddressToHostName(local, host)) host = "[" + NetAddressToText(local) + "]";
  return CutText(LowerCase(user + "@" + host));
}

bool FtpLogin(FtpClient& c, Text name) {
  console::Console& con = c.con;
  FtpSession& ftp = c.ftp;
  Text reply;
  if (name.empty()) {
    con.Write("Username: ");
    if (!EditLine(c, name, true)) return false;
  }
  // The reply to "user" is not examined: the password is always asked for.
  if (!SendCommand(c, "user", name, reply)) return false;
  con.Write("Password: ");
  Text password;
  if (ftp.hasGivenPassword && name == ftp.givenLogin) {
    password = ftp.givenPassword;
    con.WriteLine();  // given (~/.netrc, the URL), never shown
  } else if (LowerCase(name) == "anonymous") {
    password = AnonymousPassword(c.net, name);
    con.WriteLine(password);  // the customary e-mail address: shown, not secret
  } else if (!EditLine(c, password, false)) {
    return false;
  }
  return SendCommand(c, "pass", password, reply);
}

void FtpExitHandler(FtpClient& c) {
  CloseAbortively(c, c.ftp.control);
  CloseAbortively(c, c.ftp.data);
  c.net.NetCleanup();
}

bool LoginRefused(FtpClient& c) {
  Text code = c.ftp.lastReply;
  return TakeLeadingInt(code) / 100 != 2;
}

namespace {

// The session ends without TLS (the failure recorded): a server that refused AUTH is
// told QUIT in the clear, as nothing secret goes with it; a connection whose handshake
// failed just closes.
int EndWithoutTls(FtpClient& c) {
  FtpSession& ftp = c.ftp;
  if (!c.net.IsSecured(ftp.control) && ControlOpen(c)) {
    Text reply;
    ftp.ending = true;
    SendCommand(c, "QUIT", "", reply);
  }
  CloseGracefully(c, ftp.control);
  return process::FailureCode(process::kExitNoTls);
}

}  // namespace

int RunFtpSession(FtpClient& c, const std::vector<NetAddress>& addresses, const FtpUrl* url) {
  FtpSession& ftp = c.ftp;
  bool connected = c.net.ConnectInTurn(
      addresses, ftp.serverPort, ftp.control, ftp.serverAddress, false,
      [&c](const NetAddress& address) { c.con.WriteLine("trying " + NetAddressToText(address)); });
  if (!connected) {
    int code = EndNotConnected("ferrix", ftp.serverAddress, ftp.serverPort, ftp.control.lastError);
    CloseGracefully(c, ftp.control);
    return code;
  }
  // Implicit TLS (ftps://) from the first byte; explicit (AUTH TLS) after the greeting.
  bool implicit = url != nullptr && url->implicitTls;
  if (implicit && !SecureControl(c, true)) return EndWithoutTls(c);
  Text reply;
  bool greeted = ReadReply(c, reply);
  if (greeted && TlsWanted(c) && !implicit && !SecureControl(c, false)) return EndWithoutTls(c);
  int code = 0;
  if (greeted && FtpLogin(c, ftp.defaultUser)) {
    if (LoginRefused(c) && (url != nullptr || ftp.additions.loginCode))
      code = process::RecordFailure(process::kExitLoginRefused, "ferrix",
                                    NetAddressToHostPortText(ftp.serverAddress, ftp.serverPort),
                                    "login refused: " + ftp.lastReply);
    else if (url != nullptr)
      code = FetchUrl(c, *url);
    else
      FtpCommandLoop(c);
  } else if (url != nullptr && ControlOpen(c)) {
    // The login questions ended without a login (Escape, the end of input).
    code = process::RecordFailure(
        process::kExitLoginRefused, "ferrix",
        NetAddressToHostPortText(ftp.serverAddress, ftp.serverPort), "no login");
  }
  // Not the user's end: the server closed the control connection or it broke.
  if (!ControlOpen(c))
    code = EndConnectionLost("ferrix", ftp.serverAddress, ftp.serverPort, ftp.control.lastError);
  CloseLog(ftp);
  ftp.ending = true;
  SendCommand(c, "QUIT", "", reply);
  CloseGracefully(c, ftp.control);
  return code;
}
