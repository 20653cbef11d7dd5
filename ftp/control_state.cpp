#include "ftp/ftp_session.h"

bool ControlOpen() {
  // Filling the receive buffer is what notices a server that has closed.
  PendingBytes(Ftp.control);
  return Ftp.control.handle != winsock::INVALID_SOCKET && Ftp.control.state == Connected;
}
