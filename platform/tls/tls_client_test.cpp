// The TLS client against `openssl s_server` (its -rev mode sends each line back
// reversed), through the sockets layer's own calls, with certificates made here.
#include "platform/tls/tls_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/sockets/stream_layer.h"
#include "platform/sockets/winsock.h"
#include "platform/tls/testing/test_certificates.h"
#include "platform/wait/wait.h"

// The system's descriptor-set macros would hide the sockets layer's own.
#undef FD_ZERO
#undef FD_SET
#undef FD_ISSET

extern char** environ;

namespace {

using tls_testing::Issued;
using tls_testing::TestCertificates;

// One s_server on 127.0.0.1 and a port of its choosing, until the object goes.
class SServer {
 public:
  // Returns only once the server has printed its ACCEPT line, so the port is known and a test can
  // connect at once. The child's standard output goes into the pipe and its input comes from
  // /dev/null.
  explicit SServer(const Issued& cert) {
    int out[2];
    if (pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    std::string cf = cert.certFile, kf = cert.keyFile;
    const char* argv[] = {"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cf.c_str(),
                          "-key", kf.c_str(), "-rev", nullptr};
    if (posix_spawnp(&pid_, "openssl", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      std::abort();
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, fgets meets the end of the pipe if the
    // server exits early; otherwise the loop would wait forever. The port then stays 0.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      std::string text = line;
      if (text.rfind("ACCEPT ", 0) == 0) {
        port_ = uint16_t(std::stoi(text.substr(text.rfind(':') + 1)));
        break;
      }
    }
    // The read end stays open while the server runs, since a write to a pipe without a reader
    // would raise SIGPIPE in it.
    out_ = f;
  }
  ~SServer() {
    // The signal goes first and waitpid then reaps the child, so no server or zombie process
    // outlives the object.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    std::fclose(out_);
  }
  uint16_t port() const { return port_; }

 private:
  pid_t pid_ = 0;
  uint16_t port_ = 0;
  FILE* out_ = nullptr;
};

// Swaps the two bytes: 4433 (0x1151) becomes 0x5111. The swap is its own inverse, so it also turns
// a port in network order back.
uint16_t NetworkOrder(uint16_t port) { return uint16_t(port >> 8 | port << 8); }
constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1, first byte lowest

// The socket is made non-blocking before the connect, whose own result is not looked at because it
// normally says only that the connect is under way. Writability within five seconds marks its end.
winsock::SOCKET Connect(uint16_t port) {
  winsock::SOCKET s = winsock::socket(winsock::AF_INET, winsock::SOCK_STREAM, 0);
  uint32_t on = 1;
  winsock::ioctlsocket(s, winsock::FIONBIO, &on);
  winsock::sockaddr_in to{};
  to.sin_family = winsock::AF_INET;
  to.sin_port = NetworkOrder(port);
  to.sin_addr = kLoopback;
  winsock::connect(s, &to, sizeof to);
  winsock::fd_set w;
  winsock::FD_ZERO(w);
  winsock::FD_SET(s, w);
  winsock::timeval limit{5, 0};
  EXPECT_EQ(winsock::select(64, nullptr, &w, nullptr, &limit), 1);
  return s;
}

tls::Step Handshake(tls::Client& client, winsock::SOCKET s, std::string& reason) {
  // The limit on rounds turns a handshake that never ends into a failure with the reason "no end".
  for (int round = 0; round < 1000; ++round) {
    tls::Step step = client.Handshake(s, reason);
    if (step != tls::Step::Waiting) return step;
    idle::Yield();
  }
  reason = "no end";
  return tls::Step::Failed;
}

// Sends a line and receives what comes back up to its line end.
std::string Exchange(winsock::SOCKET s, const std::string& line) {
  std::string text = line + "\n";
  std::size_t done = 0;
  // One send may take only part of the text, so each goes on from the bytes already taken.
  while (done < text.size()) {
    int n = winsock::send(s, text.data() + done, int(text.size() - done), 0);
    if (n > 0) done += std::size_t(n);
    else if (winsock::WSAGetLastError() != winsock::WSAEWOULDBLOCK) return "send failed";
    else idle::Yield();
  }
  std::string back;
  // Ends at a line end, the end of the stream, an error or the last round. Whatever has come by
  // then is returned, so a cut reply shows up in the caller's comparison.
  for (int round = 0; round < 1000 && back.find('\n') == std::string::npos; ++round) {
    char buf[64];
    int n = winsock::recv(s, buf, sizeof buf, 0);
    if (n > 0) back.append(buf, std::size_t(n));
    else if (n == 0 || winsock::WSAGetLastError() != winsock::WSAEWOULDBLOCK) break;
    else idle::Yield();
  }
  return back;
}

// The close as the stream operations make it: tried again while the layer waits for
// the peer's answer to its close notify.
int Close(winsock::SOCKET s) {
  int result = winsock::SOCKET_ERROR;
  for (int round = 0; round < 1000; ++round) {
    result = winsock::closesocket(s);
    if (result == 0 || winsock::WSAGetLastError() != winsock::WSAEWOULDBLOCK) break;
    idle::Yield();
  }
  return result;
}

class TlsClientTest : public ::testing::Test {
 protected:
  // The client loads the default certificate store in its constructor, so the variable has to name
  // the test CA before a test makes its client.
  void SetUp() override { setenv("SSL_CERT_FILE", certs.caFile().c_str(), 1); }
  void TearDown() override { unsetenv("SSL_CERT_FILE"); }
  TestCertificates certs;
};

TEST_F(TlsClientTest, ATrustedServerCarriesTheSocketsBytesBothWays) {
  SServer server(certs.Issue("good", {"127.0.0.1"}));
  tls::Client client({"127.0.0.1", std::nullopt});
  std::string reason;
  ASSERT_TRUE(client.Ready(reason)) << reason;
  winsock::SOCKET s = Connect(server.port());
  ASSERT_TRUE(client.Begin(s, false, reason)) << reason;
  ASSERT_EQ(Handshake(client, s, reason), tls::Step::Done) << reason;
  // The server reverses the text but keeps the line end last.
  EXPECT_EQ(Exchange(s, "hello over tls"), "slt revo olleh\n");
  // Bytes decoded already are readable to FIONREAD and select, not only to the kernel.
  std::string text = "abc\n";
  ASSERT_EQ(winsock::send(s, text.data(), int(text.size()), 0), int(text.size()));
  uint32_t waiting = 0;
  // The count stays 0 until the whole reply record has arrived and been decoded; the reply "cba\n"
  // then counts as 4.
  for (int round = 0; round < 1000 && waiting == 0; ++round) {
    winsock::ioctlsocket(s, winsock::FIONREAD, &waiting);
    if (waiting == 0) idle::Yield();
  }
  EXPECT_EQ(waiting, 4u);
  // They are out of the kernel: a wait for the socket would not end for them.
  EXPECT_TRUE(winsock::LayerHoldsReceived(s));
  char one;
  // Reading one byte of the four leaves three in the layer, so the select below, which does not
  // wait, must find them there.
  ASSERT_EQ(winsock::recv(s, &one, 1, 0), 1);
  winsock::fd_set r;
  winsock::FD_ZERO(r);
  winsock::FD_SET(s, r);
  winsock::timeval now{0, 0};
  EXPECT_EQ(winsock::select(64, &r, nullptr, nullptr, &now), 1);
  char rest[3];
  ASSERT_EQ(winsock::recv(s, rest, 3, 0), 3);
  EXPECT_FALSE(winsock::LayerHoldsReceived(s));
  // Out-of-band bytes have no place in a TLS stream.
  EXPECT_EQ(winsock::send(s, "x", 1, winsock::MSG_OOB), winsock::SOCKET_ERROR);
  EXPECT_EQ(Close(s), 0);
}

TEST_F(TlsClientTest, UntrustedServersAreRefusedWithTheReasonAndTheFingerprint) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    long from, to;
    bool selfSigned;
    std::string host;
    const char* reason;
  } cases[] = {
      {"another address", {"127.0.0.2"}, -3600, 86400, false, "127.0.0.1", "IP address mismatch"},
      {"another name", {"other.example"}, -3600, 86400, false, "localhost", "hostname mismatch"},
      {"a wildcard too wide", {"*.example"}, -3600, 86400, false, "a.b.example",
       "hostname mismatch"},
      {"expired", {"127.0.0.1"}, -7200, -3600, false, "127.0.0.1", "certificate has expired"},
      {"not yet valid", {"127.0.0.1"}, 3600, 7200, false, "127.0.0.1",
       "certificate is not yet valid"},
      {"self-signed", {"127.0.0.1"}, -3600, 86400, true, "127.0.0.1", "self-signed certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same file name is written again in each round. The server of the round before has been
    // stopped by then, as it is local to the loop body.
    Issued cert = certs.Issue("bad", c.names, c.from, c.to, c.selfSigned);
    SServer server(cert);
    tls::Client client({c.host, std::nullopt});
    winsock::SOCKET s = Connect(server.port());
    std::string reason;
    ASSERT_TRUE(client.Begin(s, false, reason)) << reason;
    EXPECT_EQ(Handshake(client, s, reason), tls::Step::Failed);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_NE(reason.find(tls::FingerprintText(cert.fingerprint)), std::string::npos) << reason;
    // Nothing passes on a connection whose handshake failed.
    EXPECT_EQ(winsock::send(s, "x", 1, 0), winsock::SOCKET_ERROR);
    // A single close is enough here: a layer that was never established has no close notify to
    // send and no answer to wait for.
    winsock::closesocket(s);
  }
}

TEST_F(TlsClientTest, APinnedCertificateIsTrustedAsItIsAndOnlyIt) {
  // This certificate is self-signed, ended an hour ago and names another host, so the check
  // against the store would refuse it. Only the pin can make it pass.
  Issued cert = certs.Issue("self", {"somewhere.else"}, -7200, -3600, true);
  SServer server(cert);
  tls::Fingerprint other = cert.fingerprint;
  // Flips one bit in the last byte, so a comparison that stopped short of the full 32 bytes would
  // take the wrong pin for the right one.
  other[31] ^= 1;
  for (bool right : {true, false}) {
    SCOPED_TRACE(right ? "the right pin" : "another pin");
    tls::Client client({"127.0.0.1", right ? cert.fingerprint : other});
    winsock::SOCKET s = Connect(server.port());
    std::string reason;
    ASSERT_TRUE(client.Begin(s, false, reason)) << reason;
    tls::Step step = Handshake(client, s, reason);
    if (right) {
      ASSERT_EQ(step, tls::Step::Done) << reason;
      EXPECT_EQ(tls::Client::PeerFingerprint(s), cert.fingerprint);
      EXPECT_EQ(Exchange(s, "pinned"), "dennip\n");
    } else {
      EXPECT_EQ(step, tls::Step::Failed);
      EXPECT_EQ(reason, "certificate is not the pinned one: " +
                            tls::FingerprintText(cert.fingerprint));
    }
    Close(s);
  }
}

TEST_F(TlsClientTest, ALaterConnectionResumesTheSessionOnlyWhenAsked) {
  SServer server(certs.Issue("good", {"127.0.0.1"}));
  tls::Client client({"127.0.0.1", std::nullopt});
  std::string reason;
  winsock::SOCKET first = Connect(server.port());
  // The first connection does not ask to resume; it is there to leave a session in the client for
  // the later ones.
  ASSERT_TRUE(client.Begin(first, false, reason));
  ASSERT_EQ(Handshake(client, first, reason), tls::Step::Done) << reason;
  // TLS 1.3 hands its session in a ticket after the handshake: the first bytes bring it.
  EXPECT_EQ(Exchange(first, "one"), "eno\n");
  EXPECT_FALSE(tls::Client::Resumed(first));
  Close(first);
  // The round without resume runs second, while the client still holds a session. Its full
  // handshake therefore comes from the flag and not from a lack of anything to resume.
  for (bool resume : {true, false}) {
    SCOPED_TRACE(resume ? "resumed" : "not resumed");
    winsock::SOCKET s = Connect(server.port());
    ASSERT_TRUE(client.Begin(s, resume, reason));
    ASSERT_EQ(Handshake(client, s, reason), tls::Step::Done) << reason;
    EXPECT_EQ(tls::Client::Resumed(s), resume);
    EXPECT_EQ(Exchange(s, "two"), "owt\n");
    Close(s);
  }
}

TEST_F(TlsClientTest, APeerThatSpeaksNoTlsFailsTheHandshake) {
  winsock::SOCKET listener = winsock::socket(winsock::AF_INET, winsock::SOCK_STREAM, 0);
  winsock::sockaddr_in at{};
  at.sin_family = winsock::AF_INET;
  at.sin_addr = kLoopback;
  // The port in the address is still 0, so the system picks a free one, which getsockname reads
  // back below.
  ASSERT_EQ(winsock::bind(listener, &at, sizeof at), 0);
  winsock::listen(listener, 1);
  int length = sizeof at;
  winsock::getsockname(listener, &at, &length);
  std::thread peer([listener] {
    winsock::SOCKET c = winsock::accept(listener, nullptr, nullptr);  // a blocking one
    const char text[] = "220 plain text here\r\n";
    winsock::send(c, text, sizeof text - 1, 0);
    char scrap[512];
    // Takes bytes the client has sent before closing. A close with bytes unread would reset the
    // connection, and the client could lose the text it is meant to stumble over.
    winsock::recv(c, scrap, sizeof scrap, 0);
    winsock::closesocket(c);
  });
  tls::Client client({"127.0.0.1", std::nullopt});
  // getsockname gives the port in network order and Connect swaps it again, so it is swapped back
  // first.
  winsock::SOCKET s = Connect(NetworkOrder(at.sin_port));
  std::string reason;
  ASSERT_TRUE(client.Begin(s, false, reason));
  EXPECT_EQ(Handshake(client, s, reason), tls::Step::Failed);
  // Only the start of the reason is compared, because the rest is OpenSSL's own wording.
  EXPECT_EQ(reason.rfind("TLS handshake failed: ", 0), 0u) << reason;
  winsock::closesocket(s);
  // The client's socket is closed before the join, so a recv still waiting in the peer ends and
  // the thread can finish. The listener goes last, as the thread uses it.
  peer.join();
  winsock::closesocket(listener);
}

}  // namespace
