#include "ftp/multi_transfer.h"

#include <cctype>

#include "ftp/control.h"
#include "ftp/data_connection.h"
#include "ftp/keyboard.h"
#include "ftp/session_log.h"
#include "ftp/transfers.h"
#include "platform/dos/find.h"
#include "platform/dos/paths.h"

namespace {

// Shows a name on one line that the next name overwrites.
void ShowPassingName(console::Console& con, const Text& name) {
  con.Write(name);
  con.ClrEol();
  con.Write("\r");
}

}  // namespace

bool CollectNames(FtpClient& c, NameList& names) {
  NetSocket& data = c.ftp.data;
  for (;;) {
    ActOnReadable(c, data);
    if (data.state != Connected && c.net.PendingBytes(data) == 0) return true;
    if (c.net.PendingBytes(data) > 0) {
      Text line;
      bool complete = false;
      // A line that ended just before the server closed is still a whole name.
      if (!c.net.ReadLine(line, 255, 60, complete, data) && !complete) line.clear();
      if (!line.empty()) names.Add(line);
      ShowPassingName(c.con, line);
    }
    if (BreakRequested(c)) return false;
  }
}

void TransferNames(FtpClient& c, const NameList& names, const char* question,
                   const TransferOne& transfer) {
  console::Console& con = c.con;
  // With prompting off the answer starts as 'C', so no question is asked.
  char answer = c.ftp.prompt ? ' ' : 'C';
  bool aborted = false;
  for (const Text& name : names.Names()) {
    if (aborted) break;
    // 'C' sticks and silences later questions, while after 'Y' the next name is asked about again.
    // Keys other than Y, C, Q and Escape just skip the name.
    if (answer != 'C') {
      con.Write(question + name + " (Y/N/C/Q) ? ");
      answer = char(std::toupper(TakeKey(c)));
      con.WriteChar(uint8_t(answer));
      con.WriteLine();
      if (answer == kKeyEscape || answer == 'Q') aborted = true;
    }
    if (answer == 'C' || answer == 'Y') {
      // The callback reports through aborted, which ends the list at the next turn of the loop.
      transfer(name, aborted);
      if (aborted) ShowAndLog(c, "List aborted");
    }
  }
}

void MultiGet(FtpClient& c, const Text& argument) {
  c.ftp.userBreak = false;
  if (!SetType(c, false) || !OpenTransfer(c, "nlst", argument)) return;
  NameList names;
  Text reply;
  if (!CollectNames(c, names)) {
    AbortTransfer(c);  // broken off: the names are not used
    return;
  }
  CloseGracefully(c, c.ftp.data);
  if (!ReadReply(c, reply)) return;
  TransferNames(c, names, "Receive ", [&c](const Text& name, bool& aborted) {
    GetListedFile(c, name, aborted);
  });
}

void MultiPut(FtpClient& c, const Text& argument) {
  bool longNames = c.ftp.additions.longnames;
  Text directory, name, ext;
  dos::FSplit(dos::FExpand(argument), directory, name, ext);
  if (!longNames) {
    name = name.substr(0, 8);
    ext = ext.substr(0, 4);
  }
  NameList names;
  for (const dos::SearchRec& found : dos::FindFiles(directory + name + ext, 0)) {
    Text n = longNames ? CutText(found.name) : LowerCase(CutText(found.name));
    names.Add(n);
    ShowPassingName(c.con, n);
  }
  // The local file by its full path, the remote one by its small-letter name; with
  // "longnames" both as the folder holds it, quoted, and a file here by its name alone.
  bool here = directory == dos::CurrentDir() + "/";
  TransferNames(c, names, "Send ", [&](const Text& n, bool& aborted) {
    if (!longNames) return PutFile(c, directory + n + " " + n, aborted);
    PutFile(c, "\"" + (here ? n : directory + n) + "\" \"" + n + "\"", aborted);
  });
}
