#include "ftp/command_loop.h"
#include "ftp/ftp_session.h"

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

void RunFtpSession() {
  if (!ConnectStream(Ftp.serverAddress, 0, Ftp.serverPort, false, Ftp.control)) {
    CloseGracefully(Ftp.control);
    return;
  }
  Text reply;
  if (ReadReply(reply) && FtpLogin(Ftp.defaultUser)) FtpCommandLoop();
  if (Ftp.logOpen) {
    Ftp.logFile.Close();
    Ftp.logOpen = false;
  }
  SendCommand("QUIT", "", reply);
  CloseGracefully(Ftp.control);
}
