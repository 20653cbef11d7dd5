/*
 * Runs a TLS client's handshake on a stream connection's socket; a connection counts as secured
 * once a layer is attached to its handle.
 */
#include "netlib/secure_stream.h"

#include <string>

#include "platform/sockets/stream_layer.h"

bool LiveTlsStreamNet::BeginTls(NetSocket& sock, tls::Client& client, bool resume, Text& reason) {
  // Bytes that came before the handshake would pass as protected.
  if (sock.rxRead < sock.rxFill) {
    reason = "bytes came before the TLS handshake";
    return false;
  }
  std::string why;
  if (client.Begin(sock.handle, resume, why)) return true;
  reason = CutText(why);
  return false;
}

// Only a Failed step sets reason; after the other steps it is as the caller had it.
tls::Step LiveTlsStreamNet::StepTls(NetSocket& sock, tls::Client& client, Text& reason) {
  std::string why;
  tls::Step step = client.Handshake(sock.handle, why);
  if (step == tls::Step::Failed) reason = CutText(why);
  return step;
}

bool LiveTlsStreamNet::IsSecured(const NetSocket& sock) {
  return sock.handle != winsock::INVALID_SOCKET && winsock::AttachedLayer(sock.handle) != nullptr;
}
