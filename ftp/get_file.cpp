#include "ftp/ftp_session.h"
#include "ftp/transfers.h"
#include "platform/console/console.h"
#include "platform/dos/clock.h"
#include "platform/dos/files.h"

uint8_t TransferBuffer[kTransferBufferSize];

namespace {

// Receives the data connection into the file; false when it must be aborted.
bool ReceiveInto(dos::UntypedFile& file, int64_t& count, uint32_t start) {
  std::size_t fill = 0;
  bool aborted = false;
  TickTime nextProgress = DeadlineAfterMs(1000);
  while (Ftp.data.state == Connected && !aborted) {
    uint16_t got = 0;
    ReceiveBytes(TransferBuffer + fill, uint16_t(kTransferBufferSize - fill), got, Ftp.data);
    if (got > 0) {
      count += got;
      fill += got;
      if (fill == kTransferBufferSize) {
        if (file.Write(TransferBuffer, fill) < fill) aborted = true;
        fill = 0;
      }
    }
    if (DeadlinePassed(nextProgress)) {
      ShowProgress(count, start);
      nextProgress = DeadlineAfterMs(1000);
    }
    if (BreakRequested()) aborted = true;
  }
  if (fill > 0 && file.Write(TransferBuffer, fill) < fill) aborted = true;
  return !aborted;
}

}  // namespace

void GetFile(const Text& argument, bool& aborted, LocalNameSource source) {
  console::Console& con = console::Crt();
  Ftp.userBreak = false;
  aborted = true;
  if (argument.empty()) return;
  Text local = argument;
  Text remote = SplitFirstWord(local);
  if (local.empty()) local = remote;
  if (!SetType(Ftp.wantedType)) return;
  // A local file that cannot be had ends this transfer, not the list it is in.
  auto refuse = [&aborted](const Text& name) {
    ShowAndLog("Unable to open " + name);
    aborted = false;
  };
  if (source == LocalNameSource::Server) {
    Text listed = ListedLocalName(local);
    if (listed.empty()) return refuse(local);
    local = listed;
  }
  Text dosName = LocalDosName(local);
  if (dosName.empty()) return refuse(local);  // every numbered name is taken: overwrite none
  local = dosName;
  ShowAndLog("Opening " + local);
  dos::UntypedFile file;
  if (!file.OpenWrite(local)) return refuse(local);
  // A refused transfer leaves an existing file as it was (a new one stays, empty):
  // its content goes only once the server is sending.
  if (!OpenTransfer("retr", remote)) return;

  int64_t count = 0;
  uint32_t start = dos::PcTimerTicks();
  aborted = !file.Truncate() || !ReceiveInto(file, count, start);
  bool diskFull = aborted && !Ftp.userBreak;
  file.Close();
  ShowProgress(count, start);
  con.WriteLine();
  if (diskFull) ShowAndLog("Unable to write " + local);
  if (aborted && AbortTransfer()) return;
  CloseGracefully(Ftp.data);
  Text reply;
  if (!ReadReply(reply)) aborted = true;
}
