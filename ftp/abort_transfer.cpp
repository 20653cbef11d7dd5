#include "ftp/ftp_session.h"
#include "ftp/transfers.h"

namespace {

constexpr int32_t kDrainGiveUpSeconds = 30;

// RFC 959 4.1.3: Telnet "Interrupt Process", then "Synch" (IAC in urgent data,
// DM as ordinary data), then ABOR. Servers look for this before the command.
void SendAbortSequence() {
  const uint8_t interrupt[] = {255, 244, 255};
  uint16_t done = 0;
  while (done < sizeof interrupt && Ftp.control.state == Connected) {
    uint16_t sent = 0;
    SendBytesFlags(interrupt + done, uint16_t(sizeof interrupt - done), sent, kUrgentData,
                   Ftp.control);
    done += sent;
  }
  SendLine(Text("\xF2") + "abor", kNormalData, Ftp.control);
}

// Discards what the data connection still brings until the server closes it,
// giving up after a silence or at a further Ctrl+C.
void DrainData() {
  bool earlierBreak = Ftp.userBreak;
  Ftp.userBreak = false;
  uint8_t scrap[256];
  TickTime giveUp = DeadlineAfterSeconds(kDrainGiveUpSeconds);
  while (Ftp.data.state == Connected && Ftp.data.handle != winsock::INVALID_SOCKET) {
    uint16_t got = 0;
    ReceiveBytes(scrap, sizeof scrap, got, Ftp.data);
    if (got > 0) giveUp = DeadlineAfterSeconds(kDrainGiveUpSeconds);
    if (DeadlinePassed(giveUp) || BreakRequested()) break;
  }
  Ftp.userBreak = Ftp.userBreak || earlierBreak;
}

}  // namespace

void ReadSecondAbortReply() {
  TickTime giveUp = DeadlineAfterSeconds(kDrainGiveUpSeconds);
  for (;;) {
    PumpMessages();
    if (!ControlOpen()) return;
    if (BytesWaiting(Ftp.control)) break;
    if (DeadlinePassed(giveUp) || BreakRequested()) {
      Ftp.userBreak = false;  // it ended this wait; the next command's must not end too
      return;
    }
  }
  Text reply;
  ReadReply(reply);
}

bool AbortTransfer() {
  SendAbortSequence();
  DrainData();
  Text reply;
  bool result = ReadReply(reply);
  CloseGracefully(Ftp.data);
  return result;
}
