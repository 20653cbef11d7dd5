/*
 * Prepares the console, settings and socket session, resolves the host and hands over to the
 * session, whose exit code it returns. A step that fails ends through one of the End functions,
 * which supplies the code instead. The order counts: the network comes up before the name lookup,
 * and the exit handler that shuts it down is set only after it has started.
 */
#include "ftp/startup.h"

#include "ftp/command_table.h"
#include "ftp/session.h"
#include "netlib/address.h"
#include "netlib/failure.h"
#include "netlib/netconfig.h"
#include "netlib/resolve.h"
#include "netlib/session.h"
#include "netlib/settings.h"
#include "platform/console/exit_chain.h"

namespace {

constexpr char kBanner[] = "ferrix - interactive FTP client";

}  // namespace

int FtpStartup(FtpClient& c) {
  console::Console& con = c.con;
  FtpSession& ftp = c.ftp;
  con.SetScreenSize(80, 750);
  Text host = PositionalParam(1);
  if (host.empty()) {
    con.Write("Host : ");
    ftp.hostText = CutText(con.ReadLine());
  }
  if (SettingValue("bios") != NotFound) con.RedirectTextOutput();
  ftp.passive = SettingValue("passive") != NotFound;
  con.WriteLine(kBanner);
  con.SetBreak(false);
  ftp.userBreak = false;
  if (!host.empty()) ftp.hostText = host;
  if (!PositionalParam(2).empty()) ftp.defaultUser = PositionalParam(2);
  if (OptionValue("d") != NotFound) ToggleDebug(c);
  // Comes after the second parameter, so the option wins over a name given there.
  if (OptionValue("a") != NotFound) ftp.defaultUser = "anonymous";
  Text ipText = LoadNetConfig();
  if (!NetStartup(ipText)) return EndNoSession("ferrix");
  console::ExitHandler atExit([&ftp] { FtpExitHandler(ftp); });
  if (ftp.hostText.empty()) {
    con.WriteLine("Please provide Host name");
    return EndHostUnknown("ferrix", ftp.hostText, 0);
  }
  // Both are preset: 21 stands unless the lookup changes it, and an address still 0 means failure.
  ftp.serverPort = 21;
  ftp.serverAddress = 0;
  ResolveHostPort(ftp.hostText, ftp.serverAddress, ftp.serverPort);
  if (ftp.serverAddress == 0) return EndHostUnknown("ferrix", ftp.hostText, LastNetError());
  con.WriteLine("trying " + AddressToText(ftp.serverAddress));
  return RunFtpSession(c);
}
