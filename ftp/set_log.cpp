/*
 * Shows, closes or opens the session log, depending on the argument, whose upper-case form serves
 * as the file name.
 */
#include "ftp/ftp_session.h"
#include "ftp/local_commands.h"
#include "platform/console/console.h"

void SetLog(const Text& argument) {
  console::Console& con = console::Crt();
  Text a = UpperCase(argument);
  if (a.empty()) {
    con.WriteLine(Ftp.logOpen ? "Logging to " + Ftp.logName : Text("Logging off"));
    return;
  }
  if (a == "OFF" && Ftp.logOpen) {
    Ftp.logFile.Close();
    Ftp.logOpen = false;
    con.WriteLine("Logging off");
    return;
  }
  if (Ftp.logOpen) Ftp.logFile.Close();
  Ftp.logName = a;
  // A failed create leaves logging off, though the name is kept.
  Ftp.logOpen = Ftp.logFile.Create(Ftp.logName);
  con.WriteLine(Ftp.logOpen ? "Logging to " + Ftp.logName
                            : "Error opening " + Ftp.logName + " as a log file");
}
