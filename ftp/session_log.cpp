/*
 * Writes text to the console and to the optional session log, and switches that log on and off.
 * Log output passes through WriteLog, which does nothing while no log is open, so callers need not
 * check.
 */
#include "ftp/session_log.h"

namespace {

void WriteLog(FtpSession& ftp, std::string_view text) {
  if (!ftp.logOpen) return;
  // After a failed write the log counts as closed, so the line end that LogLine adds next is
  // dropped too.
  if (!ftp.logFile.Write(text)) CloseLog(ftp);
}

}  // namespace

void PrintExpanded(FtpClient& c, const Text& text) {
  console::Console& con = c.con;
  std::size_t start = 0;
  for (std::size_t tab = text.find('\t'); tab != Text::npos; tab = text.find('\t', start)) {
    con.Write(std::string_view(text).substr(start, tab - start));
    // In column 11 this gives 6 spaces, up to column 17.
    int spaces = 8 - (con.WhereX() - 1) % 8;
    con.Write(std::string(std::size_t(spaces), ' '));
    start = tab + 1;
  }
  con.Write(std::string_view(text).substr(start));
}

void LogText(FtpClient& c, const Text& text) { WriteLog(c.ftp, text); }

void LogLine(FtpClient& c, const Text& text) {
  WriteLog(c.ftp, text);
  WriteLog(c.ftp, "\n");
}

void ShowAndLog(FtpClient& c, const Text& text) {
  c.con.WriteLine(text);
  LogLine(c, text);
}

void CloseLog(FtpSession& ftp) {
  if (!ftp.logOpen) return;
  ftp.logFile.Close();
  ftp.logOpen = false;
}

void SetLog(FtpClient& c, const Text& argument) {
  FtpSession& ftp = c.ftp;
  Text a = UpperCase(argument);
  if (a.empty()) {
    c.con.WriteLine(ftp.logOpen ? "Logging to " + ftp.logName : Text("Logging off"));
    return;
  }
  if (a == "OFF" && ftp.logOpen) {
    CloseLog(ftp);
    c.con.WriteLine("Logging off");
    return;
  }
  // Another name given while a log is open switches files.
  CloseLog(ftp);
  ftp.logName = a;
  ftp.logOpen = ftp.logFile.Create(ftp.logName);
  c.con.WriteLine(ftp.logOpen ? "Logging to " + ftp.logName
                              : "Error opening " + ftp.logName + " as a log file");
}
