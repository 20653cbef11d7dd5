#include "ftp/ftp_session.h"
#include "ftp/listings.h"
#include "ftp/transfers.h"
#include "platform/console/console.h"

bool CollectNames(NameList& names) {
  console::Console& con = console::Crt();
  for (;;) {
    ActOnReadable(Ftp.data);
    if (Ftp.data.state != Connected && PendingBytes(Ftp.data) == 0) return true;
    if (PendingBytes(Ftp.data) > 0) {
      Text line;
      bool complete = false;
      // A line that ended just before the server closed is still a whole name.
      if (!ReadLine(line, 255, 60, complete, Ftp.data) && !complete) line.clear();
      if (!line.empty()) names.Add(line);
      con.Write(line);
      con.ClrEol();
      con.Write("\r");
    }
    if (BreakRequested()) return false;
  }
}

void MultiGet(const Text& argument) {
  Ftp.userBreak = false;
  if (!SetType(false) || !OpenTransfer("nlst", argument)) return;
  NameList names;
  Text reply;
  if (!CollectNames(names)) {
    // Broken off: the reply is read, the names are not used.
    if (!AbortTransfer()) {
      CloseGracefully(Ftp.data);
      ReadReply(reply);
    }
    return;
  }
  CloseGracefully(Ftp.data);
  if (!ReadReply(reply)) return;
  TransferNames(names, "Receive ", [](const Text& name, bool& aborted) {
    GetFile(name, aborted, LocalNameSource::Server);
  });
}
