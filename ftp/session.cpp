/*
 * Carries a session through its life: connect, greeting, login, command loop, QUIT and close.
 * Login and command loop each run only if the stage before succeeded, but once connected the log
 * is closed and QUIT sent in either case. An anonymous login gets a password made from the user
 * name, or the NetWare login name, and this host's name.
 */
#include "ftp/session.h"

#include "ftp/command_loop.h"
#include "ftp/control.h"
#include "ftp/keyboard.h"
#include "ftp/netware.h"
#include "ftp/session_log.h"
#include "netlib/failure.h"
#include "netlib/netconfig.h"
#include "netlib/resolve.h"
#include "netlib/session.h"
#include "netlib/stream.h"

Text AnonymousPassword(const Text& name) {
  Text user = name;
  uint8_t connection = NetWareConnectionNumber();
  if (connection > 0) user = NetWareLoginName(connection);
  Text host;
  if (!AddressToHostName(NetConfig.localAddress, host))
    host = "[" + AddressToText(NetConfig.localAddress) + "]";
  // Lower case applies to both parts: "JDoe" and "PC1" give "jdoe@pc1".
  return CutText(LowerCase(user + "@" + host));
}

bool FtpLogin(FtpClient& c, Text name) {
  console::Console& con = c.con;
  Text reply;
  if (name.empty()) {
    con.Write("Username: ");
    if (!EditLine(c, name, true)) return false;
  }
  // The reply to "user" is not examined: the password is always asked for.
  if (!SendCommand(c, "user", name, reply)) return false;
  con.Write("Password: ");
  Text password;
  if (LowerCase(name) == "anonymous") {
    password = AnonymousPassword(name);
    con.WriteLine(password);  // the customary e-mail address: shown, not secret
  } else if (!EditLine(c, password, false)) {
    return false;
  }
  return SendCommand(c, "pass", password, reply);
}

void FtpExitHandler(FtpSession& ftp) {
  CloseAbortively(ftp.control);
  CloseAbortively(ftp.data);
  // Last, because the two closes above still need the socket session.
  NetCleanup();
}

int RunFtpSession(FtpClient& c) {
  FtpSession& ftp = c.ftp;
  if (!ConnectStream(ftp.serverAddress, 0, ftp.serverPort, false, ftp.control, c.netOptions)) {
    int code = EndNotConnected("ferrix", ftp.serverAddress, ftp.serverPort, ftp.control.lastError);
    CloseGracefully(ftp.control);
    return code;
  }
  Text reply;
  if (ReadReply(c, reply) && FtpLogin(c, ftp.defaultUser)) FtpCommandLoop(c);
  // Not the user's end: the server closed the control connection or it broke.
  int code = ControlOpen(c) ? 0
                            : EndConnectionLost("ferrix", ftp.serverAddress, ftp.serverPort,
                                                ftp.control.lastError);
  CloseLog(ftp);
  // Only now, as the server closes the connection after QUIT and the exit code would then report a
  // loss.
  SendCommand(c, "QUIT", "", reply);
  CloseGracefully(ftp.control);
  return code;
}
