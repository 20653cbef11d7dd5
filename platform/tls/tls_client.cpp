#include "platform/tls/tls_client.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/sockets/bsd.h"
#include "platform/sockets/stream_layer.h"
#include "platform/wait/wait.h"

namespace tls {

struct Client::State {
  SSL_CTX* ctx = nullptr;
  Trust trust;
  SSL_SESSION* session = nullptr;  // the latest one a connection got
  std::string setUpError;
};

namespace {

// OpenSSL's reason for the last failure, or `otherwise`.
std::string OpenSslReason(const char* otherwise) {
  unsigned long e = ERR_peek_last_error();
  const char* reason = e ? ERR_reason_error_string(e) : nullptr;
  ERR_clear_error();
  return reason ? reason : otherwise;
}

// The socket under the layer, through the sockets layer's own calls (a send that never
// raises SIGPIPE); "would block" is a retry for OpenSSL.
int BioWrite(BIO* bio, const char* data, int length) {
  BIO_clear_retry_flags(bio);
  ssize_t n = bsd::Send(int(BIO_get_fd(bio, nullptr)), data, std::size_t(length), 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    BIO_set_retry_write(bio);
  return int(n);
}

int BioRead(BIO* bio, char* data, int length) {
  BIO_clear_retry_flags(bio);
  ssize_t n = bsd::Receive(int(BIO_get_fd(bio, nullptr)), data, std::size_t(length), 0, nullptr);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    BIO_set_retry_read(bio);
  return int(n);
}

long BioControl(BIO* bio, int command, long number, void* pointer) {
  switch (command) {
    case BIO_C_SET_FD:
      BIO_set_data(bio, reinterpret_cast<void*>(intptr_t(*static_cast<int*>(pointer))));
      BIO_set_init(bio, 1);
      (void)number;
      return 1;
    case BIO_C_GET_FD:
      return long(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    case BIO_CTRL_FLUSH:
      return 1;
    default:
      return 0;
  }
}

BIO_METHOD* SocketMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                 "netsuite socket");
    BIO_meth_set_write(m, BioWrite);
    BIO_meth_set_read(m, BioRead);
    BIO_meth_set_ctrl(m, BioControl);
    return m;
  }();
  return method;
}

// What an OpenSSL call that did not complete means for the socket calls: "would
// block" with the events it waits for, the orderly end (0), or an error (errno).
ssize_t Outcome(SSL* ssl, int result, short& wants, bool& ended) {
  switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_WANT_READ:
      wants = POLLIN;
      errno = EAGAIN;
      return -1;
    case SSL_ERROR_WANT_WRITE:
      wants = POLLOUT;
      errno = EAGAIN;
      return -1;
    case SSL_ERROR_ZERO_RETURN:
      ended = true;
      return 0;
    case SSL_ERROR_SYSCALL:
      if (errno != 0) return -1;  // the socket's own error
      ended = true;
      return 0;
    default:
      ERR_clear_error();
      errno = EPROTO;
      return -1;
  }
}

// The record of one TLS connection, owned by its socket once attached.
class Layer final : public winsock::StreamLayer {
 public:
  explicit Layer(SSL* ssl) : ssl_(ssl) {}
  ~Layer() override { SSL_free(ssl_); }

  SSL* ssl() const { return ssl_; }
  bool established = false;

  ssize_t Read(void* buf, std::size_t len, short& wants) override {
    if (!established) return NotConnected();
    if (ended_) return 0;
    FlushHeld();
    ERR_clear_error();
    errno = 0;
    std::size_t got = 0;
    int r = SSL_read_ex(ssl_, buf, len, &got);
    if (r == 1) return ssize_t(got);
    ssize_t n = Outcome(ssl_, r, wants, ended_);
    if (!held_.empty()) wants |= POLLOUT;
    return n;
  }

  ssize_t Write(const void* buf, std::size_t len, short& wants) override {
    if (!established) return NotConnected();
    if (!Flush(wants)) return -1;
    std::size_t written = 0;
    int r = WriteOnce(buf, len, written);
    if (r == 1) return ssize_t(written);  // a record or more: the caller sends the rest
    bool ended = false;
    ssize_t n = Outcome(ssl_, r, wants, ended);
    if (n < 0 && errno == EAGAIN) {
      // OpenSSL has made the first record and wants its bytes again to finish it:
      // they are held here and count as sent, as the kernel's buffer would take them,
      // so that nothing depends on the caller's next bytes.
      std::size_t record = std::min(len, kRecordBytes);
      held_.assign(static_cast<const uint8_t*>(buf), static_cast<const uint8_t*>(buf) + record);
      return ssize_t(record);
    }
    if (n == 0) errno = EPIPE;
    return -1;
  }

  std::size_t Readable(bool process, short& wants) override {
    if (!established) return 0;
    std::size_t pending = std::size_t(SSL_pending(ssl_));
    if (pending > 0 || !process || ended_) return pending;
    FlushHeld();
    uint8_t peek;
    std::size_t got = 0;
    ERR_clear_error();
    errno = 0;
    int r = SSL_peek_ex(ssl_, &peek, 1, &got);
    // A byte peeked is a byte to read, whatever OpenSSL counts as pending.
    if (r == 1) return std::max<std::size_t>(std::size_t(SSL_pending(ssl_)), got);
    Outcome(ssl_, r, wants, ended_);
    if (!held_.empty()) wants |= POLLOUT;
    return 0;
  }

  bool Ended() const override { return ended_; }

  int Finish(short& wants) override {
    if (abandoned_ || !established) return 0;
    if (!shutDown_) {
      if (!Flush(wants)) return errno == EAGAIN ? -1 : 0;
      ERR_clear_error();
      errno = 0;
      int r = SSL_shutdown(ssl_);
      bool ended = false;
      if (r < 0 && Outcome(ssl_, r, wants, ended) < 0 && errno == EAGAIN && wants == POLLOUT)
        return -1;
      if (r < 0) return 0;  // the peer has gone: nothing to end in order
      shutDown_ = true;
      answerBy_ = timing::MonotonicNs() + kAnswerNs;
    }
    // The peer's answer (its close notify, or its end) is waited for a moment: a close
    // with its bytes unread would be a reset, which can cost the peer what it had not
    // read yet (an upload's last records). A peer that goes on sending (an aborted
    // download) or stays silent is not waited for long.
    uint8_t scrap[4096];
    while (!ended_ && discarded_ < kDiscardLimit) {
      short readWants = POLLIN;
      ssize_t n = Read(scrap, sizeof scrap, readWants);
      if (n > 0) {
        discarded_ += std::size_t(n);
        continue;
      }
      if (n == 0 || errno != EAGAIN) break;
      if (timing::MonotonicNs() >= answerBy_) break;
      wants = readWants;
      idle::WantAt(answerBy_);
      errno = EAGAIN;
      return -1;
    }
    return 0;
  }

  void Abandon() override { abandoned_ = true; }

 private:
  // Nothing passes before the handshake is done and the peer trusted.
  static ssize_t NotConnected() {
    errno = ENOTCONN;
    return -1;
  }

  int WriteOnce(const void* buf, std::size_t len, std::size_t& written) {
    ERR_clear_error();
    errno = 0;
    written = 0;
    return SSL_write_ex(ssl_, buf, len, &written);
  }

  // A record held goes as soon as the kernel takes it, also while the program only
  // reads (a command held would otherwise wait for its own reply).
  void FlushHeld() {
    short unused;
    int saved = errno;
    Flush(unused);
    errno = saved;
  }

  // The bytes held from a record that did not go; false (errno) while they cannot go.
  bool Flush(short& wants) {
    while (!held_.empty()) {
      std::size_t written = 0;
      int r = WriteOnce(held_.data(), held_.size(), written);
      if (r == 1) {
        held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(written));
        continue;
      }
      bool ended = false;
      if (Outcome(ssl_, r, wants, ended) == 0) errno = EPIPE;
      return false;
    }
    return true;
  }

  static constexpr int64_t kAnswerNs = 2'000'000'000;
  // The most a TLS record carries (RFC 8446 5.1): what OpenSSL takes from a write at once.
  static constexpr std::size_t kRecordBytes = 16384;
  static constexpr std::size_t kDiscardLimit = 64 * 1024;

  SSL* ssl_;
  std::vector<uint8_t> held_;
  int64_t answerBy_ = 0;
  std::size_t discarded_ = 0;
  bool ended_ = false, abandoned_ = false, shutDown_ = false;
};

Layer* LayerOf(winsock::SOCKET s) { return dynamic_cast<Layer*>(winsock::AttachedLayer(s)); }

int ClientIndex() {
  static int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// A new session from the server (TLS 1.2 at the handshake, TLS 1.3 in tickets after
// it): the next connection that resumes takes the latest.
int KeepSession(SSL* ssl, SSL_SESSION* session) {
  auto* state = static_cast<Client::State*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ClientIndex()));
  if (!state) return 0;
  if (state->session) SSL_SESSION_free(state->session);
  state->session = session;
  return 1;  // the reference is ours
}

bool IsAddressLiteral(const std::string& host) {
  in_addr v4;
  in6_addr v6;
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

std::optional<Fingerprint> CertificateFingerprint(SSL* ssl) {
  X509* cert = SSL_get0_peer_certificate(ssl);
  if (!cert) return std::nullopt;
  Fingerprint fp{};
  unsigned int length = 0;
  if (X509_digest(cert, EVP_sha256(), fp.data(), &length) != 1 || length != fp.size())
    return std::nullopt;
  return fp;
}

// Whether the peer is the one the trust names; the reason when not.
bool Trusted(SSL* ssl, const Trust& trust, std::string& reason) {
  std::optional<Fingerprint> fp = CertificateFingerprint(ssl);
  if (!fp) {
    reason = "the server sent no certificate";
    return false;
  }
  if (trust.pin) {
    if (*fp == *trust.pin) return true;
    reason = "certificate is not the pinned one: " + FingerprintText(*fp);
    return false;
  }
  long result = SSL_get_verify_result(ssl);
  if (result == X509_V_OK) return true;
  reason = std::string("certificate not trusted: ") + X509_verify_cert_error_string(result) +
           " (" + FingerprintText(*fp) + ")";
  return false;
}

}  // namespace

Client::Client(Trust trust) : state_(std::make_unique<State>()) {
  state_->trust = std::move(trust);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) {
    state_->setUpError = OpenSslReason("no TLS context");
    return;
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // A peer that ends without its close notify ends the stream all the same: FTP's
  // replies on the protected control connection say whether a transfer was whole.
  SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  // A write returns after each record, so that one that must wait holds one record only.
  SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_AUTO_RETRY |
                            SSL_MODE_ENABLE_PARTIAL_WRITE);
  // Many records from one read of the kernel: a fast transfer makes fewer calls.
  SSL_CTX_set_read_ahead(ctx, 1);
  SSL_CTX_set_default_read_buffer_len(ctx, 64 * 1024);
  // The system's store (SSL_CERT_FILE and SSL_CERT_DIR name another, as OpenSSL reads them).
  if (!state_->trust.pin && SSL_CTX_set_default_verify_paths(ctx) != 1) {
    state_->setUpError = OpenSslReason("the system's certificate store cannot be read");
    SSL_CTX_free(ctx);
    return;
  }
  // Checked after the handshake, so that the reason and the fingerprint can be shown;
  // nothing is sent before that check.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(ctx, KeepSession);
  SSL_CTX_set_ex_data(ctx, ClientIndex(), state_.get());
  state_->ctx = ctx;
}

Client::~Client() {
  if (state_->session) SSL_SESSION_free(state_->session);
  if (state_->ctx) {
    SSL_CTX_set_ex_data(state_->ctx, ClientIndex(), nullptr);
    SSL_CTX_free(state_->ctx);  // connections still open keep their own reference
  }
}

bool Client::Ready(std::string& reason) const {
  reason = state_->setUpError;
  return state_->ctx != nullptr;
}

bool Client::Begin(winsock::SOCKET s, bool resume, std::string& reason) {
  if (!state_->ctx) {
    reason = state_->setUpError;
    return false;
  }
  ERR_clear_error();
  SSL* ssl = SSL_new(state_->ctx);
  BIO* bio = ssl ? BIO_new(SocketMethod()) : nullptr;
  if (!bio) {
    if (ssl) SSL_free(ssl);
    reason = OpenSslReason("no TLS connection could be made");
    return false;
  }
  int fd = s;
  BIO_ctrl(bio, BIO_C_SET_FD, 0, &fd);
  SSL_set_bio(ssl, bio, bio);
  const std::string& host = state_->trust.hostName;
  if (IsAddressLiteral(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, host.c_str());  // names only: RFC 6066 has no addresses
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set1_host(ssl, host.c_str());
  }
  if (resume && state_->session) SSL_set_session(ssl, state_->session);
  auto layer = std::make_unique<Layer>(ssl);
  if (winsock::AttachStreamLayer(s, std::move(layer)) != 0) {
    reason = "bytes came before the TLS handshake";
    return false;
  }
  return true;
}

Step Client::Handshake(winsock::SOCKET s, std::string& reason) {
  Layer* layer = LayerOf(s);
  if (!layer) {
    reason = "no TLS handshake was begun";
    return Step::Failed;
  }
  if (layer->established) return Step::Done;
  ERR_clear_error();
  errno = 0;
  int r = SSL_connect(layer->ssl());
  if (r == 1) {
    idle::Found();
    if (!Trusted(layer->ssl(), state_->trust, reason)) return Step::Failed;
    layer->established = true;
    return Step::Done;
  }
  int error = SSL_get_error(layer->ssl(), r);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
    idle::Want(s, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT);
    return Step::Waiting;
  }
  idle::Found();
  if (error == SSL_ERROR_SSL) {
    reason = "TLS handshake failed: " + OpenSslReason("protocol error");
  } else if (error == SSL_ERROR_SYSCALL && errno != 0) {
    reason = std::string("TLS handshake failed: ") + std::strerror(errno);
  } else {
    reason = "the server closed the connection during the TLS handshake";
  }
  return Step::Failed;
}

bool Client::Resumed(winsock::SOCKET s) {
  Layer* layer = LayerOf(s);
  return layer && layer->established && SSL_session_reused(layer->ssl()) == 1;
}

std::optional<Fingerprint> Client::PeerFingerprint(winsock::SOCKET s) {
  Layer* layer = LayerOf(s);
  return layer ? CertificateFingerprint(layer->ssl()) : std::nullopt;
}

}  // namespace tls
