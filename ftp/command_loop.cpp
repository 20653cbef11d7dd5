#include "ftp/command_loop.h"

#include "ftp/command_table.h"
#include "ftp/control.h"
#include "ftp/keyboard.h"
#include "ftp/line_editor.h"
#include "ftp/session_log.h"

namespace {

// Shows replies that arrived unasked; not the rest of one the user broke off (it may
// never end), and none after a reply wait that failed.
void ShowPendingReplies(FtpClient& c) {
  bool cutShort = c.ftp.replyCutShort;
  c.ftp.replyCutShort = false;
  if (cutShort) return;
  Text reply;
  while (BytesWaiting(c, c.ftp.control) && ReadReply(c, reply)) {
  }
}

bool NextCommandLine(FtpClient& c, Text& line) {
  FtpSession& ftp = c.ftp;
  if (ftp.scriptActive && ftp.scriptFile.Eof()) {
    ftp.scriptFile.Close();
    ftp.scriptActive = false;
  }
  if (!ftp.scriptActive) {
    bool typed = ftp.additions.edit ? EditCommandLine(c, line, "ftp>") : EditLine(c, line, true);
    // A Ctrl+C typed at the prompt had no wait to break: it is used up here, so
    // that it cannot cut short the next command's reply wait.
    ftp.userBreak = false;
    return typed;
  }
  line = CutText(ftp.scriptFile.ReadLine(kMaxTextLength));
  c.con.WriteLine(line);
  LogLine(c, line);
  return true;
}

}  // namespace

void StartCommandFile(FtpClient& c, const Text& rest) {
  Text name = RemoveBlanks(rest);
  if (name.empty()) return;
  c.ftp.scriptActive = c.ftp.scriptFile.OpenRead(name);
}

void FtpCommandLoop(FtpClient& c) {
  c.ftp.scriptActive = false;
  for (;;) {
    ShowPendingReplies(c);
    if (!ControlOpen(c)) return;
    c.con.Write("ftp>");
    LogText(c, "ftp>");
    Text line;
    if (!NextCommandLine(c, line)) return;
    Text rest = line;
    Text word = LowerCase(SplitFirstWord(rest));
    if (!RunCommand(c, LookupCommand(word, c.ftp.additions.words), rest)) return;
  }
}
