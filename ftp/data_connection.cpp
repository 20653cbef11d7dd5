#include "ftp/data_connection.h"

#include <string>

#include "ftp/control.h"
#include "ftp/keyboard.h"
#include "ftp/passive_reply.h"
#include "ftp/secure.h"
#include "netlib/deadline.h"
#include "netlib/failure.h"
#include "netlib/stream.h"

namespace {

constexpr int32_t kConnectSeconds = 30;
constexpr int32_t kDrainGiveUpSeconds = 30;
// RFC 959 servers answer an abort once or twice (the transfer's reply, then the
// abort's); the second, when there is one, follows the first at once.
constexpr int32_t kSecondReplySeconds = 5;

// Connects the data connection, giving up after the usual connect limit, at a
// Ctrl+C, or when the control connection is lost; a refusal and the limit are shown.
bool ConnectData(FtpClient& c, const NetAddress& address, uint16_t port) {
  NetSocket& data = c.ftp.data;
  bool opened = c.net.StartConnect(address, port, data);
  TickTime deadline = DeadlineAfterSeconds(kConnectSeconds);
  TickTime stalled = DeadlineAfterSeconds(kStallSeconds);
  Text where = NetAddressToHostPortText(address, port);
  while (opened && data.state == Connecting) {
    c.net.PollConnect(data);
    if (data.state != Connecting) break;
    if (DeadlinePassed(deadline)) {
      c.con.WriteLine("No data connection to " + where + " within " +
                      IntToText(kConnectSeconds) + " seconds");
      return false;
    }
    if (WaitEndedByUser(c, stalled) || !ControlOpen(c)) {
      c.ftp.userBreak = false;  // used up here, as in the wait for an active connection
      return false;
    }
  }
  if (data.state == Connected) return true;
  c.con.WriteLine("Unable to connect to " + where + ": " +
                  NetErrorText(c.net.SocketError(data)));
  return false;
}

// RFC 959 4.1.3: Telnet "Interrupt Process", then "Synch" (IAC in urgent data,
// DM as ordinary data), then ABOR. Servers look for this before the command.
// Over TLS there is no urgent data: ABOR goes in the stream (RFC 4217 has no other way).
void SendAbortSequence(StreamNet& net, NetSocket& control) {
  if (net.IsSecured(control)) {
    net.SendLine("abor", kNormalData, control);
    return;
  }
  const uint8_t interrupt[] = {255, 244, 255};
  uint16_t done = 0;
  while (done < sizeof interrupt && control.state == Connected) {
    uint16_t sent = 0;
    net.SendBytes(interrupt + done, uint16_t(sizeof interrupt - done), sent, kUrgentData,
                  control);
    done += sent;
  }
  net.SendLine(Text("\xF2") + "abor", kNormalData, control);
}

// Discards what the data connection still brings until the server closes it,
// giving up (and saying so) after a silence, or at a further Ctrl+C.
void DrainData(FtpClient& c) {
  FtpSession& ftp = c.ftp;
  uint8_t scrap[256];
  TickTime giveUp = DeadlineAfterSeconds(kDrainGiveUpSeconds);
  while (ftp.data.state == Connected && HasHandle(ftp.data)) {
    uint16_t got = 0;
    c.net.ReceiveBytes(scrap, sizeof scrap, got, ftp.data);
    if (got > 0) giveUp = DeadlineAfterSeconds(kDrainGiveUpSeconds);
    if (BreakRequested(c)) break;
    if (DeadlinePassed(giveUp)) {
      c.con.WriteLine("Data connection given up after " + IntToText(kDrainGiveUpSeconds) +
                      " seconds of silence");
      break;
    }
  }
  ftp.userBreak = false;  // it ended the drain only: the replies are still read
}

// The abort's own reply when no transfer was left to abort: nothing follows it.
bool LastAbortReply(const Text& reply) { return reply.compare(0, 4, "225 ") == 0; }

// The second reply of an abort, once it starts within a few seconds; a Ctrl+C gives it up.
void ReadSecondAbortReply(FtpClient& c) {
  TickTime giveUp = DeadlineAfterSeconds(kSecondReplySeconds);
  for (;;) {
    c.net.PumpMessages();
    if (!ControlOpen(c)) return;
    if (BytesWaiting(c, c.ftp.control)) break;
    if (DeadlinePassed(giveUp)) return;  // a server that answers an abort once
    if (BreakRequested(c)) {
      c.ftp.userBreak = false;  // it ended this wait; the next command's must not end too
      return;
    }
  }
  Text reply;
  ReadReply(c, reply);
}

// The data connection made: with TLS, its handshake; one that fails or is broken
// off is aborted, so that the transfer's replies are read.
bool DataReady(FtpClient& c) {
  if (SecureData(c)) return true;
  AbortTransfer(c);
  return false;
}

// "rest" and its 350 reply; a server without restarts is named as such.
bool RestartAccepted(FtpClient& c, int64_t offset) {
  Text reply;
  bool read = SendCommand(c, "rest", std::to_string(offset), reply);
  Text code = reply;
  if (read && TakeLeadingInt(code) == 350) return true;
  if (read) c.con.WriteLine("The server does not resume transfers");
  return false;
}

}  // namespace

bool SetType(FtpClient& c, bool image) {
  if (image == c.ftp.currentType) return true;
  Text reply;
  bool ok = SendCommand(c, "type", image ? "i" : "a", reply);
  c.ftp.currentType = image;
  return ok;
}

Text PortArgument(uint32_t localAddress, uint16_t port) {
  // The address is in network order: its first byte is the first number.
  Text arg;
  for (int i = 0; i < 4; ++i) arg += IntToText(int32_t((localAddress >> (8 * i)) & 0xFF)) + ",";
  return arg + IntToText(port >> 8) + "," + IntToText(port & 0xFF);
}

Text EprtArgument(const NetAddress& localAddress, uint16_t port) {
  Text protocol = IsInet6(localAddress) ? "2" : "1";
  return "|" + protocol + "|" + NetAddressToText(localAddress) + "|" + IntToText(port) + "|";
}

bool OpenDataPort(FtpClient& c) {
  NetSocket& data = c.ftp.data;
  // The listener in the family of the control connection, whose local address it names.
  NetAddress local = c.net.LocalAddress();
  if (!c.net.Listen(local.family, data)) {
    CloseGracefully(c, data);
    return false;
  }
  uint16_t port = LocalPort(data);
  if (c.ftp.verbose) c.con.WriteLine("Listen on port " + IntToText(port));
  Text reply;
  // PORT can name only an IPv4 address (RFC 2428).
  if (IsInet6(local)) return SendCommand(c, "eprt", EprtArgument(local, port), reply);
  return SendCommand(c, "port", PortArgument(local.ipv4, port), reply);
}

bool OpenPassiveData(FtpClient& c) {
  Text reply;
  uint16_t port = 0;
  FtpSession& ftp = c.ftp;
  bool viaEpsv = false;
  if (!ftp.epsvRefused) {
    if (!SendCommand(c, "epsv", "", reply)) return false;
    viaEpsv = EpsvPort(reply, port);
    // A server that gave no port for EPSV once is not asked again in this session.
    ftp.epsvRefused = !viaEpsv;
  }
  if (!viaEpsv && (!SendCommand(c, "pasv", "", reply) || !PasvPort(reply, port))) return false;
  // The data connection goes to the control connection's peer, whatever address
  // a PASV reply names: a server behind NAT announces its private one.
  return ConnectData(c, c.ftp.control.remoteHost, port);
}

bool OpenTransfer(FtpClient& c, const Text& verb, const Text& argument) {
  FtpSession& ftp = c.ftp;
  Text reply;
  ftp.dataFailure.clear();
  if (!ProtectData(c)) return false;
  bool opened = ftp.passive ? OpenPassiveData(c) : OpenDataPort(c);
  // A resumed transfer: "rest" goes last before the transfer command (RFC 959 4.1.3).
  if (opened && ftp.restartAt > 0) opened = RestartAccepted(c, ftp.restartAt);
  if (!opened || !SendCommand(c, verb, argument, reply)) {
    CloseGracefully(c, ftp.data);
    return false;
  }
  Text code = reply;
  if (TakeLeadingInt(code) / 100 != 1) {
    CloseGracefully(c, ftp.data);
    return false;
  }
  if (ftp.passive) return DataReady(c);  // connected already
  // A server may never connect: Ctrl+C, or the user's wish to end the session, ends it.
  TickTime stalled = DeadlineAfterSeconds(kStallSeconds);
  for (;;) {
    if (c.net.Accept(0, ftp.data)) return DataReady(c);
    if (WaitEndedByUser(c, stalled) || !ControlOpen(c)) {
      // The Ctrl+C has done its work: it must not also break the next command's reply.
      ftp.userBreak = false;
      CloseGracefully(c, ftp.data);
      return false;
    }
  }
}

bool AbortTransfer(FtpClient& c) {
  FtpSession& ftp = c.ftp;
  // The Ctrl+C that broke the transfer off has done its work: it ends none of the
  // waits of the abort itself.
  if (ftp.userBreak && ftp.verbose) c.con.WriteLine("500 user break");
  ftp.userBreak = false;
  SendAbortSequence(c.net, ftp.control);
  // Over TLS the ABOR goes in the stream, which a server may read only once the
  // transfer has ended: the data connection is closed (with TLS's close) instead of
  // drained, so that the server's transfer fails and it reads the ABOR.
  if (c.net.IsSecured(ftp.control)) {
    CloseGracefully(c, ftp.data);
  } else {
    DrainData(c);
  }
  Text reply;
  bool result = ReadReply(c, reply);
  CloseGracefully(c, ftp.data);
  if (result && !LastAbortReply(reply)) ReadSecondAbortReply(c);
  return result;
}
