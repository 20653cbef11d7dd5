/*
 * Writes session text to the log, and for ShowAndLog to the console as well. Log output passes
 * through WriteLog, which does nothing while no log is open.
 */
#include "ftp/ftp_session.h"
#include "platform/console/console.h"

namespace {

void WriteLog(std::string_view text) {
  if (!Ftp.logOpen) return;
  if (!Ftp.logFile.Write(text)) {
    // A log that cannot be written stops quietly.
    Ftp.logOpen = false;
    Ftp.logFile.Close();
  }
}

}  // namespace

void LogText(const Text& text) { WriteLog(text); }

void LogLine(const Text& text) {
  WriteLog(text);
  WriteLog("\n");
}

void ShowAndLog(const Text& text) {
  console::Crt().WriteLine(text);
  LogLine(text);
}
