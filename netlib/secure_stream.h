#pragma once
// The live stream network with TLS (platform/tls over OpenSSL 3) under its stream
// operations: once a record's handshake is done, its receives, sends, lines and close
// carry the connection's bytes through TLS, and the program's code stays as it is. A
// library of its own (netlib_tls), so that only the programs that speak TLS link OpenSSL.
#include "netlib/stream_net.h"

class LiveTlsStreamNet final : public LiveStreamNet {
 public:
  using LiveStreamNet::LiveStreamNet;
  bool BeginTls(NetSocket& sock, tls::Client& client, bool resume, Text& reason) override;
  tls::Step StepTls(NetSocket& sock, tls::Client& client, Text& reason) override;
  bool IsSecured(const NetSocket& sock) override;
};
