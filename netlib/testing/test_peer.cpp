/*
 * Real loopback TCP endpoints: a listener whose thread plays a script to one client, a listener
 * with a filled queue, and small socket helpers. ScriptedPeer listens before its thread starts, so
 * a client may connect as soon as the constructor returns. The thread fills the received data
 * without a lock; the getters join it first and so read only what is final. The stop flag and the
 * locked descriptor let the destructor break in early.
 */
#include "netlib/testing/test_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace testpeer {
namespace {

// Limits the wait for a client and, counted anew, the reading after the script.
constexpr int kGiveUpMs = 8000;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

// Binding to port 0 lets the system choose a free port, so the number has to be asked for
// afterwards.
uint16_t BoundPort(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  return ntohs(sa.sin_port);
}

}  // namespace

ScriptedPeer::ScriptedPeer(std::vector<Piece> pieces, bool closeAfter)
    : pieces_(std::move(pieces)), closeAfter_(closeAfter) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa = Loopback(0);
  bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  listen(listener_, 4);
  port_ = BoundPort(listener_);
  // Started in the body, when the members declared after thread_ are built too.
  thread_ = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
  // Set before the lock is taken: either Run has already stored its descriptor, which is shut down
  // below, or it finds the flag set when it stores it.
  stop_ = true;
  {
    std::lock_guard<std::mutex> hold(connectionLock_);
    if (connection_ >= 0) shutdown(connection_, SHUT_RDWR);
  }
  // Run polls and accepts on the listener, so the thread must end before that is closed.
  Finish();
  close(listener_);
}

void ScriptedPeer::Finish() {
  if (thread_.joinable()) thread_.join();
}

void ScriptedPeer::Run() {
  pollfd p{listener_, POLLIN, 0};
  // Waits in slices of 50 ms so that the destructor is not held up for the whole limit.
  for (int waited = 0; poll(&p, 1, 50) <= 0; waited += 50)
    if (stop_ || waited >= kGiveUpMs) return;
  int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  {
    std::lock_guard<std::mutex> hold(connectionLock_);
    connection_ = fd;
    if (stop_) shutdown(fd, SHUT_RDWR);
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  for (const Piece& piece : pieces_) {
    for (int slept = 0; slept < piece.pauseMs && !stop_; slept += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (stop_) break;
    // Without MSG_NOSIGNAL a client that has already gone would raise SIGPIPE and end the test
    // program.
    send(fd, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL);
  }
  if (!closeAfter_) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGiveUpMs);
    for (;;) {
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                         until - std::chrono::steady_clock::now())
                         .count());
      pollfd q{fd, POLLIN | POLLPRI, 0};
      if (left <= 0 || poll(&q, 1, left) <= 0) break;
      char buf[4096];
      if (q.revents & POLLPRI) {
        // The urgent byte is kept out of the normal stream, so it needs a receive of its own.
        if (recv(fd, buf, 1, MSG_OOB) == 1) urgent_ += buf[0];
        continue;
      }
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n < 0 && errno == ECONNRESET) reset_ = true;
      if (n <= 0) break;
      received_.append(buf, std::size_t(n));
    }
  }
  // Held over the close, so the destructor cannot shut down a descriptor number that has been
  // closed and given out again.
  std::lock_guard<std::mutex> hold(connectionLock_);
  connection_ = -1;
  close(fd);
}

std::string ScriptedPeer::Received() {
  Finish();
  return received_;
}

std::string ScriptedPeer::Urgent() {
  Finish();
  return urgent_;
}

bool ScriptedPeer::SawReset() {
  Finish();
  return reset_;
}

FullListener::FullListener() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa = Loopback(0);
  bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  listen(listener_, 0);  // room for one connection, which the filler takes
  port_ = BoundPort(listener_);
  uint16_t unused;
  filler_ = ConnectClient(port_, unused);
}

FullListener::~FullListener() {
  close(filler_);
  close(listener_);
}

uint16_t UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  uint16_t port = BoundPort(fd);
  close(fd);
  return port;
}

// On failure returns -1 and leaves `localPort` as it was.
int ConnectClient(uint16_t port, uint16_t& localPort) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa = Loopback(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  localPort = BoundPort(fd);
  return fd;
}

void CloseFd(int fd) { close(fd); }

int SocketTtl(int fd) {
  int ttl = 0;
  socklen_t len = sizeof ttl;
  getsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, &len);
  return ttl;
}

}  // namespace testpeer
