/*
 * Collects the local files that match a pattern, showing each name in passing, then hands the
 * finished list to TransferNames, which calls PutFile for the chosen ones. The directory is kept
 * apart because the list holds bare names.
 */
#include "ftp/ftp_session.h"
#include "ftp/listings.h"
#include "ftp/transfers.h"
#include "platform/console/console.h"
#include "platform/dos/find.h"
#include "platform/dos/paths.h"

void MultiPut(const Text& argument) {
  console::Console& con = console::Crt();
  Text directory, name, ext;
  dos::FSplit(dos::FExpand(argument), directory, name, ext);
  name = name.substr(0, 8);
  // Four characters are the dot and three more.
  ext = ext.substr(0, 4);
  NameList names;
  for (const dos::SearchRec& found : dos::FindFiles(directory + name + ext, 0)) {
    Text n = LowerCase(CutText(found.name));
    names.Add(n);
    con.Write(n);
    con.ClrEol();
    con.Write("\r");
  }
  // The local file by its full path, the remote one by its small-letter name.
  TransferNames(names, "Send ", [&directory](const Text& n, bool& aborted) {
    PutFile(directory + n + " " + n, aborted);
  });
}
