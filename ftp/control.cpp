#include "ftp/control.h"

#include "ftp/keyboard.h"
#include "ftp/session_log.h"
#include "netlib/deadline.h"

namespace {

constexpr int32_t kLineSeconds = 60;  // for the rest of a line once it has begun
constexpr int32_t kQuitReplySeconds = 10;  // for a reply to QUIT that has not begun

// Readable with nothing to read: the server has closed the connection.
bool ClosedByPeer(StreamNet& net, NetSocket& sock) {
  return net.Readable(sock) && net.BytesAvailable(sock) == 0;
}

enum class Close { Gracefully, Abortively };

void CloseIfOpen(StreamNet& net, NetSocket& sock, Close how) {
  if (!HasHandle(sock)) return;
  if (how == Close::Abortively) {
    net.Abort(sock);
  } else {
    net.Close(sock);
  }
  DropHandle(sock);
  sock.state = Closed;
}

}  // namespace

bool ActOnReadable(FtpClient& c, NetSocket& sock) {
  return HasHandle(sock) && c.net.Readable(sock);
}

bool BytesWaiting(FtpClient& c, NetSocket& sock) {
  return HasHandle(sock) &&
         (sock.rxRead < sock.rxFill || c.net.BytesAvailable(sock) > 0);
}

bool ControlOpen(FtpClient& c) {
  NetSocket& control = c.ftp.control;
  if (!HasHandle(control) || control.state != Connected) return false;
  // Checked without a yield, as it runs on every round of the key wait; the
  // receive that notices the end runs only once there is one.
  if (control.rxRead >= control.rxFill && ClosedByPeer(c.net, control))
    c.net.PendingBytes(control);
  return control.state == Connected;
}

bool SendCommand(FtpClient& c, const Text& verb, const Text& argument, Text& reply) {
  Text line = argument.empty() ? verb : CutText(verb + " " + argument);
  c.net.SendLine(line, kNormalData, c.ftp.control);
  return ReadReply(c, reply);
}

ReplyLine ReadReplyLine(FtpClient& c, Text& line, TickTime stalled) {
  NetSocket& control = c.ftp.control;
  line.clear();
  TickTime deadline = DeadlineAfterSeconds(kLineSeconds);
  for (;;) {
    Text piece;
    bool complete = false;
    c.net.ReadLine(piece, uint8_t(kMaxTextLength - line.size()), 0, complete, control);
    line += piece;
    // A line completed before the close is the reply, even though the read reports the
    // close; only a line left unfinished is a timeout.
    if (complete || line.size() >= kMaxTextLength) return ReplyLine::Complete;
    if (control.state != Connected || DeadlinePassed(deadline)) return ReplyLine::TimedOut;
    if (WaitEndedByUser(c, stalled)) return ReplyLine::Broken;
  }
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
  bool started = false;  // a byte of the reply has come
  TickTime stalled = DeadlineAfterSeconds(kStallSeconds);
  TickTime quiet = DeadlineAfterSeconds(kQuitReplySeconds);
  reply = "   -";
  for (;;) {
    c.net.PumpMessages();
    if (!ControlOpen(c)) {
      reply = "500 connection lost";
      result = false;
      break;
    }
    bool broken = false;
    if (BytesWaiting(c, ftp.control)) {
      started = true;
      switch (ReadReplyLine(c, reply, stalled)) {
        case ReplyLine::Complete:
          break;
        case ReplyLine::TimedOut:
          reply = "599 command timed out";
          break;
        case ReplyLine::Broken:
          broken = true;
          break;
      }
      if (ftp.verbose && !broken) {
        PrintExpanded(c, reply);
        c.con.WriteLine();
        LogLine(c, reply);
      }
    }
    // A reply that has begun may never end (a line without its end, continuation lines
    // without end); the wait for QUIT's reply ends too, later when nothing has come.
    bool ended = broken;
    if (!ended && started) ended = WaitEndedByUser(c, stalled);
    if (!ended && !started) ended = ftp.ending ? WaitEndedByUser(c, quiet) : BreakRequested(c);
    if (ended) {
      ftp.replyCutShort = started;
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

void CloseGracefully(FtpClient& c, NetSocket& sock) {
  CloseIfOpen(c.net, sock, Close::Gracefully);
}

void CloseAbortively(FtpClient& c, NetSocket& sock) {
  CloseIfOpen(c.net, sock, Close::Abortively);
}
