/*
 * Shows a server's listing while it arrives: ShowListing opens the transfer, then prints and logs
 * each pending chunk, through PageChunk when the pager is on. Escape at the pager or Ctrl+C
 * aborts; otherwise the data connection is closed and the reply read.
 */
#include "ftp/listings.h"

#include "ftp/control.h"
#include "ftp/data_connection.h"
#include "ftp/keyboard.h"
#include "ftp/session_log.h"

namespace {

constexpr int kPageLines = 24;

// Prints a chunk with a pause every 24 lines; true when Escape stopped the listing.
bool PageChunk(FtpClient& c, Text chunk, int& lines) {
  bool stop = false;
  LogText(c, chunk);
  for (std::size_t lf = chunk.find('\n'); lf != Text::npos; lf = chunk.find('\n')) {
    PrintExpanded(c, chunk.substr(0, lf + 1));
    chunk.erase(0, lf + 1);
    if (++lines == kPageLines) {
      c.con.Write("More / <esc>\r");
      if (TakeKey(c) == kKeyEscape) stop = true;
      c.con.ClrEol();
      lines = 0;
    }
  }
  PrintExpanded(c, chunk);
  return stop;
}

}  // namespace

void ShowListing(FtpClient& c, const Text& verb, const Text& argument) {
  FtpSession& ftp = c.ftp;
  // A Ctrl+C left from earlier would otherwise stop this listing.
  ftp.userBreak = false;
  if (!SetType(c, false) || !OpenTransfer(c, verb, argument)) return;
  // Kept across chunks, as a page can span several of them.
  int lines = 0;
  bool stop = false;
  for (;;) {
    ActOnReadable(c, ftp.data);
    // Bytes still pending after the connection closed are shown before the loop ends.
    if (stop || (c.net.PendingBytes(ftp.data) == 0 && ftp.data.state != Connected)) break;
    if (c.net.PendingBytes(ftp.data) > 0) {
      Text chunk;
      c.net.TakePending(chunk, ftp.data);
      if (ftp.more) {
        stop = PageChunk(c, chunk, lines);
      } else {
        PrintExpanded(c, chunk);
        LogText(c, chunk);
      }
    }
    if (BreakRequested(c)) stop = true;
  }
  if (c.con.WhereX() != 1) c.con.WriteLine();
  if (stop) {
    AbortTransfer(c);
    return;
  }
  CloseGracefully(c, ftp.data);
  Text reply;
  ReadReply(c, reply);
}
