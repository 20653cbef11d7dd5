#include "ftp/control.h"

#include "ftp/keyboard.h"
#include "ftp/session_log.h"
#include "netlib/datagram.h"
#include "netlib/session.h"
#include "netlib/stream.h"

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

bool ActOnReadable(NetSocket& sock) {
  return sock.handle != winsock::INVALID_SOCKET && Readable(sock);
}

bool BytesWaiting(NetSocket& sock) {
  return sock.handle != winsock::INVALID_SOCKET &&
         (sock.rxRead < sock.rxFill || BytesAvailable(sock) > 0);
}

bool ControlOpen(FtpClient& c) {
  NetSocket& control = c.ftp.control;
  if (control.handle == winsock::INVALID_SOCKET || control.state != Connected) return false;
  // Checked without a yield, as it runs on every round of the key wait; the
  // receive that notices the end runs only once there is one.
  if (control.rxRead >= control.rxFill && ClosedByPeer(control)) PendingBytes(control);
  return control.state == Connected;
}

bool SendCommand(FtpClient& c, const Text& verb, const Text& argument, Text& reply) {
  Text line = argument.empty() ? verb : CutText(verb + " " + argument);
  SendLine(line, kNormalData, c.ftp.control);
  return ReadReply(c, reply);
}

bool ReplyContinues(const Text& line) {
  // A continuation line: "nnn-" or one that begins with a space; an empty line
  // continues too. A line of 1 to 3 characters otherwise ends the reply.
  if (line.empty() || line[0] == ' ') return true;
  return line.size() >= 4 && line[3] == '-';
}

bool ReadReply(FtpClient& c, Text& reply) {
  FtpSession& ftp = c.ftp;
  bool result = true;
  reply = "   -";
  for (;;) {
    PumpMessages();
    if (!ControlOpen(c)) {
      reply = "500 connection lost";
      result = false;
      break;
    }
    if (BytesWaiting(ftp.control)) {
      bool complete = false;
      // A line completed before the close is the reply, even though the read reports the
      // close; only a line left unfinished is a timeout.
      if (!ReadLine(reply, 255, 60, complete, ftp.control) && !complete)
        reply = "599 command timed out";
      if (ftp.verbose) {
        PrintExpanded(c, reply);
        c.con.WriteLine();
        LogLine(c, reply);
      }
    }
    if (BreakRequested(c)) {
      reply = "500 user break";
      if (ftp.verbose) c.con.WriteLine(reply);
      result = false;
      ftp.userBreak = false;
      break;
    }
    if (!ReplyContinues(reply)) break;
  }
  ftp.lastReply = reply;
  return result;
}

void CloseGracefully(NetSocket& sock) { CloseIfOpen(sock, Close::Gracefully); }

void CloseAbortively(NetSocket& sock) { CloseIfOpen(sock, Close::Abortively); }
