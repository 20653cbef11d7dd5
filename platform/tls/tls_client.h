#pragma once
// TLS on the client side of stream sockets, over OpenSSL 3. A handshake started on a
// connected socket attaches a layer to it (platform/sockets/stream_layer.h): from then
// on the socket's own calls carry its bytes through TLS. The peer is trusted through
// the system's certificate store with its host name checked (RFC 6125), or by one
// pinned certificate; nothing switches the check off.
#include <memory>
#include <optional>
#include <string>

#include "platform/sockets/winsock.h"
#include "platform/tls/fingerprint.h"

namespace tls {

struct Trust {
  std::string hostName;  // the name or address the user gave, checked against the certificate
  // The one certificate trusted instead of the store (its SHA-256); its chain, names
  // and dates are the user's own choice then.
  std::optional<Fingerprint> pin;
};

enum class Step { Done, Waiting, Failed };

// One client: its OpenSSL context, its trust, and the session of its connections, which
// the next connection started with resume reuses (FTP's data connections resume the
// control connection's session, as servers require).
class Client {
 public:
  explicit Client(Trust trust);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Whether OpenSSL could be set up; the reason when not.
  bool Ready(std::string& reason) const;
  // Starts the handshake on a connected stream socket that holds no bytes unread.
  bool Begin(winsock::SOCKET s, bool resume, std::string& reason);
  // One step of the handshake, without waiting: Waiting tells the idle wait what the
  // socket waits for; Failed gives the reason in one line (an untrusted certificate
  // names its fingerprint). The socket is closed by its owner as usual.
  Step Handshake(winsock::SOCKET s, std::string& reason);
  // After Done: whether the connection resumed an earlier session, and the peer's
  // certificate's fingerprint.
  static bool Resumed(winsock::SOCKET s);
  static std::optional<Fingerprint> PeerFingerprint(winsock::SOCKET s);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace tls
