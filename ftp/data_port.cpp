#include "ftp/ftp_session.h"
#include "ftp/transfers.h"
#include "platform/console/console.h"

Text PortArgument(uint32_t localAddress, uint16_t port) {
  // The address is in network order: its first byte is the first number.
  Text arg;
  for (int i = 0; i < 4; ++i) arg += IntToText(int32_t((localAddress >> (8 * i)) & 0xFF)) + ",";
  return arg + IntToText(port >> 8) + "," + IntToText(port & 0xFF);
}

bool OpenDataPort() {
  if (!ConnectStream(0, 0, 0, true, Ftp.data)) {
    CloseGracefully(Ftp.data);
    return false;
  }
  uint16_t port = LocalPort(Ftp.data);
  if (Ftp.verbose) console::Crt().WriteLine("Listen on port " + IntToText(port));
  Text reply;
  return SendCommand("port", PortArgument(NetConfig.localAddress, port), reply);
}

bool OpenTransfer(const Text& verb, const Text& argument) {
  Text reply;
  bool opened = Ftp.passive ? OpenPassiveData() : OpenDataPort();
  if (!opened || !SendCommand(verb, argument, reply)) {
    CloseGracefully(Ftp.data);
    return false;
  }
  Text code = reply;
  if (TakeLeadingInt(code) / 100 != 1) {
    CloseGracefully(Ftp.data);
    return false;
  }
  if (Ftp.passive) return true;  // connected already
  for (;;) {
    if (AcceptConnection(0, Ftp.data)) return true;
    if (BreakRequested() || !ControlOpen()) {
      // The Ctrl+C has done its work: it must not also break the next command's reply.
      Ftp.userBreak = false;
      CloseGracefully(Ftp.data);
      return false;
    }
  }
}
