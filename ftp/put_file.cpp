#include <algorithm>

#include "ftp/ftp_session.h"
#include "ftp/transfers.h"
#include "platform/console/console.h"
#include "platform/dos/clock.h"
#include "platform/dos/files.h"
#include "platform/dos/find.h"
#include "platform/sockets/winsock.h"

namespace {

// The file goes out in small sends; gathered, they reach the kernel in large
// pieces instead of one system call each.
void GatherSends(bool on) {
  int value = on ? 1 : 0;
  winsock::setsockopt(Ftp.data.handle, winsock::SOL_SOCKET, winsock::SO_GATHER_SENDS, &value,
                      sizeof value);
}

// Sends `got` bytes of the buffer in chunks; false when the user broke off.
bool SendBuffer(std::size_t got, int64_t& count, uint32_t start, TickTime& nextProgress) {
  std::size_t sent = 0;
  while (sent < got && Ftp.data.state == Connected) {
    uint16_t chunk = uint16_t(std::min(kSendChunk, got - sent));
    uint16_t accepted = 0;
    SendBytes(TransferBuffer + sent, chunk, accepted, Ftp.data);
    sent += accepted;
    count += accepted;
    if (DeadlinePassed(nextProgress)) {
      ShowProgress(count, start);
      nextProgress = DeadlineAfterMs(1000);
    }
    if (BreakRequested()) return false;
  }
  return true;
}

}  // namespace

void PutFile(const Text& argument, bool& aborted) {
  console::Console& con = console::Crt();
  Ftp.userBreak = false;
  aborted = true;
  if (argument.empty()) return;
  Text remote = argument;
  Text local = SplitFirstWord(remote);
  if (remote.empty()) remote = local;
  if (!SetType(Ftp.wantedType)) return;
  // The file is read, so a name that exists is taken as it is (file names here
  // are not limited to 8.3); any other is mapped as for a received file.
  if (!dos::Exists(local)) local = LocalDosName(local);
  ShowAndLog("Opening " + local);
  dos::UntypedFile file;
  if (!file.OpenRead(local)) {
    ShowAndLog("Unable to open " + local);
    return;
  }
  if (!OpenTransfer("stor", remote)) return;

  int64_t count = 0;
  uint32_t start = dos::PcTimerTicks();
  TickTime nextProgress = DeadlineAfterMs(1000);
  aborted = false;
  GatherSends(true);
  // A server that closes the data connection early gets nothing more; the
  // file is still read to its end.
  while (!aborted) {
    std::size_t got = file.Read(TransferBuffer, kTransferBufferSize);
    if (got == 0) break;
    if (!SendBuffer(got, count, start, nextProgress)) aborted = true;
  }
  file.Close();
  GatherSends(false);
  ShowProgress(count, start);
  con.WriteLine();
  CloseGracefully(Ftp.data);
  if (aborted && AbortTransfer()) return;
  Text reply;
  if (!ReadReply(reply)) aborted = true;
}
