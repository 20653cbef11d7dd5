#include "ftp/command_loop.h"

#include <algorithm>

#include "ftp/ftp_session.h"
#include "ftp/listings.h"
#include "ftp/local_commands.h"
#include "ftp/transfers.h"
#include "platform/console/console.h"

namespace {

void Toggle(bool& flag, const char* name) {
  flag = !flag;
  console::Crt().WriteLine(std::string(name) + (flag ? " on" : " off"));
}

void Send(const char* verb, const Text& rest) {
  Text reply;
  SendCommand(verb, rest, reply);
}

void Rename(const Text& rest) {
  Text names = rest;
  Text from = SplitFirstWord(names);
  Text to = FirstWord(names);
  Text reply;
  if (SendCommand("rnfr", from, reply)) SendCommand("rnto", to, reply);
}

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

void ShowHelp() {
  console::Console& con = console::Crt();
  for (uint16_t n = 1;; ++n) {
    Text word = NthCommandWord(n);
    if (word.empty()) break;
    word.resize(std::max<std::size_t>(word.size(), 10), ' ');
    con.Write(word);
  }
  con.WriteLine();
}

void ToggleDebug() {
  Toggle(Ftp.debug, "Debug");
  if (Ftp.debug)
    NetConfig.debugFlags |= 0xE8;
  else
    NetConfig.debugFlags &= 0xFF17;
}

void StartCommandFile(const Text& rest) {
  Text name = RemoveBlanks(rest);
  if (name.empty()) return;
  Ftp.scriptActive = Ftp.scriptFile.OpenRead(name);
}

bool RunCommand(uint16_t n, const Text& rest) {
  bool aborted = false;
  switch (n) {
    case 1: ShowListing("list", rest); break;
    case 2: ShowListing("nlst", rest); break;
    case 3: ShowListing("retr", rest); break;
    case 4: Toggle(Ftp.more, "More"); break;
    case 5: GetFile(rest, aborted); break;
    case 6: PutFile(rest, aborted); break;
    case 7: MultiGet(rest); break;
    case 8: MultiPut(rest); break;
    case 9: Ftp.wantedType = false; break;
    case 10: Ftp.wantedType = true; break;
    case 11: Send("cwd", rest); break;
    case 12: Send("cdup", rest); break;
    case 13: Send("pwd", rest); break;
    case 14: Send("mkd", rest); break;
    case 15: Send("rmd", rest); break;
    case 16: Send("dele", rest); break;
    case 17: Rename(rest); break;
    case 18: Send("abor", rest); break;
    case 19: break;  // pending replies are shown before every prompt anyway
    case 20: Send("stat", rest); break;
    case 21: ChangeLocalDir(rest); break;
    case 22: MakeLocalDir(rest); break;
    case 23: ListLocalDir(rest); break;
    case 24: Send("site", rest); break;
    case 25: Send(rest.c_str(), ""); break;
    case 26: return FtpLogin(rest);
    case 27: Toggle(Ftp.verbose, "Verbose"); break;
    case 28: Toggle(Ftp.prompt, "Prompt"); break;
    case 29: ToggleDebug(); break;
    case 30: ShowHelp(); break;
    case 31: SetLog(rest); break;
    case 32: return false;
    case 33: StartCommandFile(rest); break;
    case 34: break;
    default: console::Crt().WriteLine("unknown command - type \"help\" for a list of commands");
  }
  return true;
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
