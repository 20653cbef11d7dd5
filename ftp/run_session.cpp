/*
 * Runs one FTP session from connect to QUIT and holds the ways its sockets are closed. The session
 * itself closes gracefully, while the exit handler resets whatever is still open. Both go through
 * CloseIfOpen, which marks the handle invalid, so a second close of the same socket does nothing.
 */
#include "ftp/command_loop.h"
#include "ftp/ftp_session.h"
#include "netlib/failure.h"

namespace {

enum class Close { Gracefully, Abortively };

void CloseIfOpen(NetSocket& sock, Close how) {
  if (sock.handle == winsock::INVALID_SOCKET) return;
  if (how == Close::Abortively) {
    AbortSocket(sock);
  } else {
    CloseSocket(sock);
  }
  sock.handle = winsock::INVALID_SOCKET;
  sock.state = Closed;
}

}  // namespace

void FtpExitHandler() {
  CloseIfOpen(Ftp.control, Close::Abortively);
  CloseIfOpen(Ftp.data, Close::Abortively);
  NetCleanup();
}

void CloseGracefully(NetSocket& sock) { CloseIfOpen(sock, Close::Gracefully); }

int RunFtpSession() {
  if (!ConnectStream(Ftp.serverAddress, 0, Ftp.serverPort, false, Ftp.control)) {
    int code = EndNotConnected("ferrix", Ftp.serverAddress, Ftp.serverPort, Ftp.control.lastError);
    CloseGracefully(Ftp.control);
    return code;
  }
  Text reply;
  if (ReadReply(reply) && FtpLogin(Ftp.defaultUser)) FtpCommandLoop();
  // Not the user's end: the server closed the control connection or it broke.
  int code = ControlOpen() ? 0
                           : EndConnectionLost("ferrix", Ftp.serverAddress, Ftp.serverPort,
                                               Ftp.control.lastError);
  if (Ftp.logOpen) {
    Ftp.logFile.Close();
    Ftp.logOpen = false;
  }
  // Sent after the exit code is settled, since the server's close in answer to it would look like
  // a lost connection.
  SendCommand("QUIT", "", reply);
  CloseGracefully(Ftp.control);
  return code;
}
