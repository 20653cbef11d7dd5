/*
 * Fetches a listing in text type, showing and logging it as it arrives, with optional paging. The
 * loop prints pending data until the connection has ended with nothing left, or until Escape or a
 * break stops it. A stopped listing goes through the abort first; otherwise the connection is
 * closed and the final reply read.
 */
#include "ftp/ftp_session.h"
#include "ftp/listings.h"
#include "ftp/transfers.h"
#include "platform/console/console.h"

namespace {

constexpr int kPageLines = 24;

// Prints a chunk with a pause every 24 lines; true when Escape stopped the listing.
bool PageChunk(Text chunk, int& lines) {
  console::Console& con = console::Crt();
  bool stop = false;
  LogText(chunk);
  for (std::size_t lf = chunk.find('\n'); lf != Text::npos; lf = chunk.find('\n')) {
    PrintExpanded(chunk.substr(0, lf + 1));
    chunk.erase(0, lf + 1);
    if (++lines == kPageLines) {
      con.Write("More / <esc>\r");
      if (TakeKey() == kKeyEscape) stop = true;
      con.ClrEol();
      lines = 0;
    }
  }
  // An unfinished last line is shown now but counted only when its line feed arrives.
  PrintExpanded(chunk);
  return stop;
}

}  // namespace

void ShowListing(const Text& verb, const Text& argument) {
  console::Console& con = console::Crt();
  Ftp.userBreak = false;
  if (!SetType(false) || !OpenTransfer(verb, argument)) return;
  int lines = 0;
  bool stop = false;
  for (;;) {
    ActOnReadable(Ftp.data);
    // Data received before the close is still shown, so both conditions must hold.
    if (stop || (PendingBytes(Ftp.data) == 0 && Ftp.data.state != Connected)) break;
    if (PendingBytes(Ftp.data) > 0) {
      Text chunk;
      TakePending(chunk, Ftp.data);
      if (Ftp.more) {
        stop = PageChunk(chunk, lines);
      } else {
        PrintExpanded(chunk);
        LogText(chunk);
      }
    }
    if (BreakRequested()) stop = true;
  }
  if (con.WhereX() != 1) con.WriteLine();
  if (stop && AbortTransfer()) {
    // Stopped at the pager: the abort's second reply too belongs to this listing.
    ReadSecondAbortReply();
    return;
  }
  CloseGracefully(Ftp.data);
  Text reply;
  ReadReply(reply);
}
