#include "ftp/ftp_session.h"
#include "ftp/netware.h"
#include "platform/console/console.h"

Text AnonymousPassword(const Text& name) {
  Text user = name;
  uint8_t connection = NetWareConnectionNumber();
  if (connection > 0) user = NetWareLoginName(connection);
  Text host;
  if (!AddressToHostName(NetConfig.localAddress, host))
    host = "[" + AddressToText(NetConfig.localAddress) + "]";
  return CutText(LowerCase(user + "@" + host));
}

bool FtpLogin(Text name) {
  console::Console& con = console::Crt();
  Text reply;
  if (name.empty()) {
    con.Write("Username: ");
    if (!EditLine(name, true)) return false;
  }
  // The reply to "user" is not examined: the password is always asked for.
  if (!SendCommand("user", name, reply)) return false;
  con.Write("Password: ");
  Text password;
  if (LowerCase(name) == "anonymous") {
    password = AnonymousPassword(name);
    con.WriteLine(password);  // the customary e-mail address: shown, not secret
  } else if (!EditLine(password, false)) {
    return false;
  }
  return SendCommand("pass", password, reply);
}
