#include "ftp/ftp_session.h"
#include "platform/console/console.h"

bool ReplyContinues(const Text& line) {
  // A continuation line: "nnn-" or one that begins with a space; an empty line
  // continues too. A line of 1 to 3 characters otherwise ends the reply.
  if (line.empty() || line[0] == ' ') return true;
  return line.size() >= 4 && line[3] == '-';
}

bool ReadReply(Text& reply) {
  console::Console& con = console::Crt();
  bool result = true;
  reply = "   -";
  for (;;) {
    PumpMessages();
    if (!ControlOpen()) {
      reply = "500 connection lost";
      result = false;
      break;
    }
    if (BytesWaiting(Ftp.control)) {
      bool complete = false;
      // A line completed before the close is the reply, even though the read reports the
      // close; only a line left unfinished is a timeout.
      if (!ReadLine(reply, 255, 60, complete, Ftp.control) && !complete)
        reply = "599 command timed out";
      if (Ftp.verbose) {
        PrintExpanded(reply);
        con.WriteLine();
        LogLine(reply);
      }
    }
    if (BreakRequested()) {
      reply = "500 user break";
      if (Ftp.verbose) con.WriteLine(reply);
      result = false;
      Ftp.userBreak = false;
      break;
    }
    if (!ReplyContinues(reply)) break;
  }
  return result;
}
