#include "ftp/transfers.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ftp/control.h"
#include "ftp/data_connection.h"
#include "ftp/keyboard.h"
#include "ftp/local_names.h"
#include "ftp/long_names.h"
#include "ftp/quoted_names.h"
#include "ftp/session_log.h"
#include "ftp/text_lines.h"
#include "platform/clock/clock.h"
#include "platform/dos/files.h"
#include "platform/dos/find.h"
#include "platform/dos/paths.h"
#include "platform/wait/wait.h"

namespace {

// The start of "get" and "put": the break cleared, aborted until the data flows, the
// argument's two names (the second is the first again when there is none), the type set.
bool BeginTransfer(FtpClient& c, const Text& argument, bool& aborted, Text& first, Text& second,
                   bool* named = nullptr) {
  c.ftp.userBreak = false;
  aborted = true;
  if (argument.empty()) return false;
  if (c.ftp.additions.longnames) {
    // Names with blanks are written in double quotes.
    if (!SplitQuotedNames(argument, first, second)) return false;
  } else {
    second = argument;
    first = SplitFirstWord(second);
  }
  if (named != nullptr) *named = !second.empty();
  if (second.empty()) second = first;
  return SetType(c, c.ftp.wantedType);
}

// One transfer's byte count and its progress line, once a second and at the end.
// The line's moment is kept on the round's own clock: the check comes after every
// 512-byte send, and needs no conversion to a tick count there.
class Progress {
 public:
  explicit Progress(FtpClient& c)
      : c_(c), start_(timing::PcTimerTicks()), nextNs_(timing::RoundNs() + kEachNs) {}
  void Count(std::size_t bytes) { count_ += int64_t(bytes); }
  void ShowEachSecond() {
    int64_t now = timing::RoundNs();
    if (now < nextNs_) {
      idle::WantAt(nextNs_);  // a sleep meanwhile ends in time for the line
      return;
    }
    ShowProgress(c_, count_, start_);
    nextNs_ = timing::RoundNs() + kEachNs;
  }
  void ShowLast() {
    ShowProgress(c_, count_, start_);
    c_.con.WriteLine();
  }

 private:
  FtpClient& c_;
  int64_t count_ = 0;
  static constexpr int64_t kEachNs = 1'000'000'000;
  uint32_t start_;
  int64_t nextNs_;
};

// The end of a transfer: the abort of one broken off (which reads the replies), or
// else the data connection closed and the transfer's reply.
void FinishTransfer(FtpClient& c, bool& aborted) {
  if (aborted) {
    AbortTransfer(c);
    return;
  }
  CloseGracefully(c, c.ftp.data);
  Text reply;
  if (!ReadReply(c, reply)) aborted = true;
}

// Receives the data connection into the file; false when it must be aborted. With
// "textlines" in ASCII type the file gets local line ends.
bool ReceiveInto(FtpClient& c, dos::UntypedFile& file, Progress& progress) {
  NetSocket& data = c.ftp.data;
  uint8_t* buffer = c.buffer.data();
  bool text = c.ftp.additions.textlines && !c.ftp.currentType;
  NetworkToLocalText lines;
  auto store = [&](const std::vector<uint8_t>& bytes) {
    return file.Write(bytes.data(), bytes.size()) == bytes.size();
  };
  auto write = [&](std::size_t size) {
    return text ? store(lines.Convert(buffer, size)) : file.Write(buffer, size) == size;
  };
  std::size_t fill = 0;
  bool aborted = false;
  while (data.state == Connected && !aborted) {
    uint16_t got = 0;
    c.net.ReceiveBytes(buffer + fill, uint16_t(kTransferBufferSize - fill), got, data);
    if (got > 0) {
      progress.Count(got);
      fill += got;
      if (fill == kTransferBufferSize) {
        if (!write(fill)) aborted = true;
        fill = 0;
      }
    }
    progress.ShowEachSecond();
    if (BreakRequested(c)) aborted = true;
  }
  if (fill > 0 && !write(fill)) aborted = true;
  if (text && !store(lines.Finish())) aborted = true;
  return !aborted;
}

// Sends `got` bytes in chunks; false when the user broke off.
bool SendBuffer(FtpClient& c, const uint8_t* bytes, std::size_t got, Progress& progress) {
  NetSocket& data = c.ftp.data;
  std::size_t sent = 0;
  while (sent < got && data.state == Connected) {
    uint16_t chunk = uint16_t(std::min(kSendChunk, got - sent));
    uint16_t accepted = 0;
    c.net.SendBytes(bytes + sent, chunk, accepted, kNormalData, data);
    sent += accepted;
    progress.Count(accepted);
    progress.ShowEachSecond();
    if (BreakRequested(c)) return false;
  }
  return true;
}

}  // namespace

Text ProgressText(int64_t count, uint32_t elapsedTicks) {
  if (elapsedTicks == 0) elapsedTicks = 1;
  double rate = double(count) * timing::kPcTicksPerSecond / elapsedTicks / 1000;
  char figures[2][40];
  std::snprintf(figures[0], sizeof figures[0], "%10lld", static_cast<long long>(count));
  std::snprintf(figures[1], sizeof figures[1], "%10.3f", rate);
  // A rate that fills its field would run into the count: one space still parts them.
  Text separator = figures[1][0] == ' ' ? "" : " ";
  return Text("Bytes = ") + figures[0] + separator + figures[1] + " K bytes/sec ";
}

void ShowProgress(FtpClient& c, int64_t count, uint32_t startTicks) {
  c.con.Write(ProgressText(count, timing::PcTimerTicks() - startTicks));
  c.con.GotoXY(1, c.con.WhereY());  // the next report overwrites this one
}

void GetFile(FtpClient& c, const Text& argument, bool& aborted, LocalNameSource source,
             bool resume) {
  Text remote, local;
  bool named = false;
  if (!BeginTransfer(c, argument, aborted, remote, local, &named)) return;
  GetNamedFile(c, remote, local, named, source, resume, aborted);
}

bool GetNamedFile(FtpClient& c, const Text& remote, Text local, bool named,
                  LocalNameSource source, bool resume, bool& aborted) {
  aborted = true;
  // A local file that cannot be had ends this transfer, not the list it is in.
  auto refuse = [&](const Text& name) {
    ShowAndLog(c, "Unable to open " + name);
    aborted = false;
    return false;
  };
  // An empty name: every numbered name is taken (overwrite none), or it is not safe.
  // A control character in a file name would reach every terminal that lists it.
  Text mapped = MappedLocalName(c, local, named, source, resume);
  if (mapped.empty() || HoldsControl(mapped)) return refuse(local);
  local = mapped;
  ShowAndLog(c, "Opening " + local);
  dos::UntypedFile file;
  bool existed = dos::Exists(local);
  if (!file.OpenWrite(local)) return refuse(local);
  int64_t offset = resume ? file.SeekEnd() : 0;
  if (offset < 0) return refuse(local);
  // A refused transfer leaves an existing file as it was, and no new one: its
  // content goes only once the server is sending.
  c.ftp.restartAt = offset;
  bool opened = OpenTransfer(c, "retr", remote);
  c.ftp.restartAt = 0;
  if (!opened) {
    file.Close();
    if (!existed) std::remove(dos::FindHostPath(local).c_str());
    return false;
  }

  Progress progress(c);
  aborted = !(resume || file.Truncate()) || !ReceiveInto(c, file, progress);
  bool diskFull = aborted && !c.ftp.userBreak;
  file.Close();
  progress.ShowLast();
  if (diskFull) ShowAndLog(c, "Unable to write " + local);
  FinishTransfer(c, aborted);
  Text code = c.ftp.lastReply;
  return !aborted && TakeLeadingInt(code) / 100 == 2;
}

void GetListedFile(FtpClient& c, const Text& name, bool& aborted) {
  if (!c.ftp.additions.longnames) return GetFile(c, name, aborted, LocalNameSource::Server);
  // The whole listed name is the remote one, blanks and all.
  c.ftp.userBreak = false;
  aborted = true;
  if (!SetType(c, c.ftp.wantedType)) return;
  GetNamedFile(c, name, name, false, LocalNameSource::Server, false, aborted);
}

Text MappedLocalName(FtpClient& c, const Text& local, bool named, LocalNameSource source,
                     bool resume) {
  bool longNames = c.ftp.additions.longnames;
  switch (source) {
    case LocalNameSource::Url:
      return LongListedName(local);
    case LocalNameSource::Server:
      if (longNames) return LongListedName(local);
      if (Text listed = ListedLocalName(local); !listed.empty()) return LocalDosName(listed);
      return "";
    case LocalNameSource::User:
      break;
  }
  if (!longNames) return LocalDosName(local, !resume);
  // Typed as the local name: used as it is; else the last part of the remote name.
  return named ? LongLocalName(local) : LongListedName(local);
}

void PutFile(FtpClient& c, const Text& argument, bool& aborted) {
  Text local, remote;
  if (!BeginTransfer(c, argument, aborted, local, remote)) return;
  // The file is read, so a name that exists is taken as it is (file names here
  // are not limited to 8.3); any other is mapped as for a received file.
  if (!dos::Exists(local) && !c.ftp.additions.longnames) local = LocalDosName(local);
  ShowAndLog(c, "Opening " + local);
  dos::UntypedFile file;
  if (!file.OpenRead(local)) {
    ShowAndLog(c, "Unable to open " + local);
    return;
  }
  if (!OpenTransfer(c, "stor", remote)) return;

  Progress progress(c);
  aborted = false;
  // The file goes out in small sends; gathered, they reach the kernel in large
  // pieces instead of one system call each.
  c.net.GatherSends(c.ftp.data, true);
  // A server that closes the data connection early gets nothing more; the
  // file is still read to its end.
  bool text = c.ftp.additions.textlines && !c.ftp.currentType;
  std::vector<uint8_t> lines;
  while (!aborted) {
    std::size_t got = file.Read(c.buffer.data(), kTransferBufferSize);
    if (got == 0) break;
    bool sent = true;
    if (text) {
      LocalToNetworkText(c.buffer.data(), got, lines);
      sent = SendBuffer(c, lines.data(), lines.size(), progress);
    } else {
      sent = SendBuffer(c, c.buffer.data(), got, progress);
    }
    if (!sent) aborted = true;
  }
  file.Close();
  c.net.GatherSends(c.ftp.data, false);
  progress.ShowLast();
  CloseGracefully(c, c.ftp.data);  // the end of the file for the server, before any abort
  FinishTransfer(c, aborted);
}
