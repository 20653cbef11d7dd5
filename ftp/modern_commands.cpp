/*
 * Carries out three prompt commands on the session held in FtpClient, leaning on the shared
 * transfer and control code for the work.
 */
#include "ftp/modern_commands.h"

#include "ftp/control.h"
#include "ftp/data_connection.h"
#include "ftp/transfers.h"

void TogglePassive(FtpClient& c) {
  c.ftp.passive = !c.ftp.passive;
  c.con.WriteLine(c.ftp.passive ? "Passive on" : "Passive off");
}

void ResumeFile(FtpClient& c, const Text& argument) {
  bool aborted = false;
  GetFile(c, argument, aborted, LocalNameSource::User, true);
}

void ShowRemoteSize(FtpClient& c, const Text& argument) {
  // The type is settled before "size" goes out, because the count depends on it.
  if (argument.empty() || !SetType(c, c.ftp.wantedType)) return;
  Text reply;
  SendCommand(c, "size", argument, reply);
}
