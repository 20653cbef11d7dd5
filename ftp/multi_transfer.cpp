#include <cctype>

#include "ftp/ftp_session.h"
#include "ftp/listings.h"
#include "platform/console/console.h"

void TransferNames(const NameList& names, const char* question, const TransferOne& transfer) {
  console::Console& con = console::Crt();
  char answer = Ftp.prompt ? ' ' : 'C';
  bool aborted = false;
  for (const Text& name : names.Names()) {
    if (aborted) break;
    if (answer != 'C') {
      con.Write(question + name + " (Y/N/C/Q) ? ");
      answer = char(std::toupper(TakeKey()));
      con.WriteChar(uint8_t(answer));
      con.WriteLine();
      if (answer == kKeyEscape || answer == 'Q') aborted = true;
    }
    if (answer == 'C' || answer == 'Y') {
      transfer(name, aborted);
      if (aborted) ShowAndLog("List aborted");
    }
  }
}
