#pragma once
// The FTP client's session record and the context every operation of the client
// works on: the record, the console, the network and the transfer buffer. ferrix's
// main builds one; tests build theirs over a scripted console and network.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ftp/additions.h"
#include "netlib/netsocket.h"
#include "netlib/stream_net.h"
#include "netlib/text.h"
#include "platform/console/console.h"
#include "platform/dos/files.h"
#include "platform/tls/tls_client.h"

struct FtpSession {
  NetSocket control;
  NetSocket data;
  Text hostText;
  Text defaultUser;
  NetAddress serverAddress;  // the one connected to, in its family
  uint16_t serverPort = 21;
  bool verbose = true;
  bool debug = false;
  bool prompt = true;
  bool more = false;
  bool userBreak = false;
  Text typeAhead;
  bool logOpen = false;
  Text logName;
  dos::TextFile logFile;
  bool scriptActive = false;
  dos::TextFile scriptFile;
  bool currentType = false;  // false = ASCII, true = image
  bool wantedType = false;
  bool passive = false;  // setting "passive": the client opens the data connections
  FtpAdditions additions;
  Text lastReply;         // the last line of the last reply read
  int64_t restartAt = 0;  // "rest" sent before the next transfer command when not 0
  // From a URL or ~/.netrc: the password that goes with that login name, for it only.
  Text givenLogin, givenPassword;
  bool hasGivenPassword = false;
  std::vector<Text> history;  // the prompt's lines of this session, oldest first
  bool epsvRefused = false;  // the server gave no port for EPSV: PASV from then on
  bool ending = false;       // "QUIT" is sent: the user's wish to end is known
  bool replyCutShort = false;  // the user broke off a reply whose lines were coming
  bool dataProtected = false;  // TLS: PBSZ 0 and PROT P accepted
  // Why the last transfer failed before its data moved, when the server's last reply
  // does not say it (that of the abort that followed, say); empty otherwise.
  Text dataFailure;
};

constexpr std::size_t kTransferBufferSize = 16384;
using TransferBuffer = std::array<uint8_t, kTransferBufferSize>;

// How ferrix's sockets open: a remote address 0 is connected to like any other.
constexpr NetOptions kFerrixSockets{.connectsToAddressZero = true};

struct FtpClient {
  FtpClient(console::Console& console, StreamNet& network) : con(console), net(network) {}
  FtpClient(const FtpClient&) = delete;
  FtpClient& operator=(const FtpClient&) = delete;

  console::Console& con;
  StreamNet& net;
  FtpSession ftp;
  TransferBuffer buffer{};  // the one block "get" and "put" move data through
  // Setting "tls" or an ftps:// URL: the TLS client of the session's connections.
  std::unique_ptr<tls::Client> tls;
};
