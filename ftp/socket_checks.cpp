#include "ftp/ftp_session.h"

namespace {

bool Readable(NetSocket& sock) {
  winsock::fd_set readSet;
  winsock::FD_ZERO(readSet);
  winsock::FD_SET(sock.handle, readSet);
  winsock::timeval poll{0, 0};
  return winsock::select(64, &readSet, nullptr, nullptr, &poll) > 0 &&
         winsock::FD_ISSET(sock.handle, readSet);
}

// Readable with nothing to read: the server has closed the connection.
bool ClosedByPeer(NetSocket& sock) { return Readable(sock) && BytesAvailable(sock) == 0; }

}  // namespace

bool ActOnReadable(NetSocket& sock) {
  return sock.handle != winsock::INVALID_SOCKET && Readable(sock);
}

bool BytesWaiting(NetSocket& sock) {
  return sock.handle != winsock::INVALID_SOCKET &&
         (sock.rxRead < sock.rxFill || BytesAvailable(sock) > 0);
}

bool ControlOpen() {
  NetSocket& control = Ftp.control;
  if (control.handle == winsock::INVALID_SOCKET || control.state != Connected) return false;
  // Checked without a yield, as it runs on every round of the key wait; the
  // receive that notices the end runs only once there is one.
  if (control.rxRead >= control.rxFill && ClosedByPeer(control)) PendingBytes(control);
  return control.state == Connected;
}
