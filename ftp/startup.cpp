#include "ftp/command_loop.h"
#include "ftp/command_table.h"
#include "ftp/ftp_session.h"
#include "netlib/failure.h"
#include "platform/console/console.h"
#include "platform/console/exit_chain.h"

namespace {

constexpr char kBanner[] = "ferrix - interactive FTP client";

}  // namespace

int FtpStartup() {
  console::Console& con = console::Crt();
  SetProgramKind(ProgramKind::Ftp);
  con.SetScreenSize(80, 750);
  Text host = PositionalParam(1);
  if (host.empty()) {
    con.Write("Host : ");
    Ftp.hostText = CutText(con.ReadLine());
  }
  if (SettingValue("bios") != NotFound) con.RedirectTextOutput();
  Ftp.passive = SettingValue("passive") != NotFound;
  con.WriteLine(kBanner);
  con.SetBreak(false);
  Ftp.userBreak = false;
  if (!host.empty()) Ftp.hostText = host;
  if (!PositionalParam(2).empty()) Ftp.defaultUser = PositionalParam(2);
  if (OptionValue("d") != NotFound) ToggleDebug();
  if (OptionValue("a") != NotFound) Ftp.defaultUser = "anonymous";
  Text ipText = LoadNetConfig();
  if (!NetStartup(ipText)) return EndNoSession("ferrix");
  console::ExitHandler atExit(FtpExitHandler);
  if (Ftp.hostText.empty()) {
    con.WriteLine("Please provide Host name");
    return EndHostUnknown("ferrix", Ftp.hostText, 0);
  }
  Ftp.serverPort = 21;
  Ftp.serverAddress = 0;
  ResolveHostPort(Ftp.hostText, Ftp.serverAddress, Ftp.serverPort);
  if (Ftp.serverAddress == 0) return EndHostUnknown("ferrix", Ftp.hostText, LastNetError());
  con.WriteLine("trying " + AddressToText(Ftp.serverAddress));
  return RunFtpSession();
}
