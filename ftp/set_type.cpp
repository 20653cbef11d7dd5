/*
 * Sends a "type" command only when the wanted type differs from the current one.
 */
#include "ftp/ftp_session.h"
#include "ftp/transfers.h"

bool SetType(bool image) {
  if (image == Ftp.currentType) return true;
  Text reply;
  bool ok = SendCommand("type", image ? "i" : "a", reply);
  Ftp.currentType = image;
  return ok;
}
