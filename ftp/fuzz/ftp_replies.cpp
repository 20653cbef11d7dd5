// ferrix's reply reader and name lists on what a server sends: the control connection's
// bytes are read reply by reply until the server's close, the data connection's as an
// "nlst" name list. A reply is a short text without line ends, and no local name made
// from a listed name leaves the current directory.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "ftp/control.h"
#include "ftp/ftp_session.h"
#include "ftp/local_names.h"
#include "ftp/multi_transfer.h"
#include "netlib/fuzz/loopback_pair.h"
#include "platform/console/testing/scripted_console.h"
#include "platform/dos/paths.h"
#include "tests/fuzz/check.h"

namespace {

void ReadReplies(FtpClient& c, const std::string& bytes) {
  LoopbackPair pair(c.ftp.control);
  FuzzCheck(pair.Open() && pair.Send(bytes));
  pair.Close();
  Text reply;
  // Every reply takes at least one line or ends the loop: more replies than bytes is a hang.
  for (std::size_t n = 0; ReadReply(c, reply); ++n) {
    FuzzCheck(n <= bytes.size());
    FuzzCheck(reply.size() <= kMaxTextLength && reply.find_first_of("\r\n") == Text::npos);
  }
  FuzzCheck(reply == "500 connection lost");
}

// The local name "get" would give a listed name, as mget hands it on: the first word
// is the remote name, the rest (or the same word) the local one.
void CheckLocalName(const Text& listed) {
  Text local = listed;
  Text remote = SplitFirstWord(local);
  if (local.empty()) local = remote;
  Text name = ListedLocalName(local);
  if (name.empty()) return;  // refused
  Text dosName = LocalDosName(name);
  if (dosName.empty()) return;  // every numbered name taken
  // The file "get" opens: a name in the current directory, or none at all (a drive alone).
  std::string host = dos::ToHostPath(dosName);
  FuzzCheck(host.find('/') == std::string::npos && host != "." && host != "..");
  FuzzCheck(host.empty() || dos::FExpand(dosName) == dos::CurrentDir() + "/" + host);
}

void CollectListedNames(FtpClient& c, const std::string& bytes) {
  LoopbackPair pair(c.ftp.data);
  FuzzCheck(pair.Open() && pair.Send(bytes));
  pair.Close();
  NameList names;
  FuzzCheck(CollectNames(c, names));
  for (const Text& name : names.Names()) {
    FuzzCheck(!name.empty() && name.size() <= kMaxTextLength);
    FuzzCheck(name.find_first_of("\r\n") == Text::npos);
    CheckLocalName(name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static console::ScriptedConsole crt;
  static LiveStreamNet net(kFerrixSockets);
  FtpClient c(crt, net);
  FuzzedDataProvider in(data, size);
  c.ftp.verbose = in.ConsumeBool();
  ReadReplies(c, in.ConsumeRandomLengthString(4096));
  CollectListedNames(c, in.ConsumeRemainingBytesAsString());
  return 0;
}
