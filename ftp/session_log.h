#pragma once
// What the session shows and keeps: text on the console with its tabs expanded,
// the session log's writers, and the "log" command that opens and closes it.
#include "ftp/ftp_session.h"

// The text with tab stops every 8 columns, no line end.
void PrintExpanded(FtpClient& c, const Text& text);

// Only while a log is open; a write that fails closes it quietly.
void LogLine(FtpClient& c, const Text& text);
void LogText(FtpClient& c, const Text& text);
void ShowAndLog(FtpClient& c, const Text& text);  // the text and a line end on both

void SetLog(FtpClient& c, const Text& argument);
// The end of the session closes the log, errors ignored.
void CloseLog(FtpSession& ftp);
