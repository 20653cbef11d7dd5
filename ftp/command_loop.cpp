#include "ftp/command_loop.h"

#include "ftp/command_table.h"
#include "ftp/ftp_session.h"
#include "platform/console/console.h"

namespace {

// Shows replies that arrived unasked, such as the second reply after an abort.
void ShowPendingReplies() {
  Text reply;
  while (BytesWaiting(Ftp.control)) ReadReply(reply);
}

bool NextCommandLine(Text& line) {
  console::Console& con = console::Crt();
  if (Ftp.scriptActive && Ftp.scriptFile.Eof()) {
    Ftp.scriptFile.Close();
    Ftp.scriptActive = false;
  }
  if (!Ftp.scriptActive) {
    bool typed = EditLine(line, true);
    // A Ctrl+C typed at the prompt had no wait to break: it is used up here, so
    // that it cannot cut short the next command's reply wait.
    Ftp.userBreak = false;
    return typed;
  }
  line = CutText(Ftp.scriptFile.ReadLine(kMaxTextLength));
  con.WriteLine(line);
  LogLine(line);
  return true;
}

}  // namespace

void StartCommandFile(const Text& rest) {
  Text name = RemoveBlanks(rest);
  if (name.empty()) return;
  Ftp.scriptActive = Ftp.scriptFile.OpenRead(name);
}

void FtpCommandLoop() {
  console::Console& con = console::Crt();
  Ftp.scriptActive = false;
  for (;;) {
    ShowPendingReplies();
    if (!ControlOpen()) return;
    con.Write("ftp>");
    LogText("ftp>");
    Text line;
    if (!NextCommandLine(line)) return;
    Text rest = line;
    Text word = LowerCase(SplitFirstWord(rest));
    if (!RunCommand(LookupCommand(word), rest)) return;
  }
}
