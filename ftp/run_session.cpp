#include "ftp/command_loop.h"
#include "ftp/ftp_session.h"
#include "platform/console/exit_chain.h"

namespace {

console::ExitProcedure previousExit = nullptr;

bool HandleOpen(const NetSocket& sock) { return sock.handle != winsock::INVALID_SOCKET; }

void CloseAbortively(NetSocket& sock) {
  if (!HandleOpen(sock)) return;
  AbortSocket(sock);
  sock.handle = winsock::INVALID_SOCKET;
  sock.state = Closed;
}

// However the program ends: reset the connections, end the socket session.
void FtpExitHandler() {
  console::ExitProc = previousExit;
  CloseAbortively(Ftp.control);
  CloseAbortively(Ftp.data);
  NetCleanup();
}

}  // namespace

void InstallFtpExitHandler() {
  previousExit = console::ExitProc;
  console::ExitProc = FtpExitHandler;
}

void CloseGracefully(NetSocket& sock) {
  if (!HandleOpen(sock)) return;
  CloseSocket(sock);
  sock.handle = winsock::INVALID_SOCKET;
  sock.state = Closed;
}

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
