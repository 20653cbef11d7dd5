/*
 * Plays a scripted FTP server on loopback, driven by a pump callback instead of a blocking loop.
 * Each pump serves the data connection, then accepts or reads the control connection and splits
 * its input into lines. Every command line takes the next scripted reply, whatever the command is,
 * and gets none once the script runs out. Transfer verbs also start the data side, over a
 * connection accepted on the data listener or opened to the port the client named.
 */
#include "ftp/testing/ftp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/wait/wait.h"

namespace ftptest {
namespace {

sockaddr_in Loopback(uint16_t port) {
  return sockaddr_in{.sin_family = AF_INET, .sin_port = htons(port),
                     .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
}

// Binds port 0, so the kernel picks a free port, and getsockname then reads back which one it was.
int Listen(uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in sa = Loopback(0);
  socklen_t len = sizeof sa;
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  listen(fd, 4);
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  port = ntohs(sa.sin_port);
  return fd;
}

int Accept(int listener) {
  int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// The port of "port h1,h2,h3,h4,p1,p2"; 0 when the line is no such command.
uint16_t ActivePort(const std::string& line) {
  unsigned h[4], p[2];
  if (std::sscanf(line.c_str(), "port %u,%u,%u,%u,%u,%u", &h[0], &h[1], &h[2], &h[3], &p[0],
                  &p[1]) != 6)
    return 0;
  // The numbers 4,26 give 4 << 8 | 26 = 1050.
  return uint16_t(p[0] << 8 | p[1]);
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

FtpPeer::FtpPeer(std::vector<std::string> replies) : replies_(std::move(replies)) {
  controlListener_ = Listen(controlPort_);
  dataListener_ = Listen(dataPort_);
  pumpId_ = idle::AddPump([this] { Pump(); });
}

FtpPeer::~FtpPeer() {
  // First, since the pump uses this object and the descriptors closed below.
  idle::RemovePump(pumpId_);
  for (int fd : {controlListener_, control_, dataListener_, data_})
    if (fd >= 0) close(fd);
}

void FtpPeer::TakeLine(const std::string& line) {
  if (uint16_t port = ActivePort(line)) activePort_ = port;
  bool download = StartsWith(line, "retr") || StartsWith(line, "list") ||
                  StartsWith(line, "nlst");
  if (download || StartsWith(line, "stor")) {
    if (activePort_ != 0) {
      if (data_ >= 0) close(data_);
      data_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in sa = Loopback(activePort_);
      connect(data_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);  // the client listens
      // A "port" command serves one transfer; the next needs its own or uses an accepted
      // connection.
      activePort_ = 0;
      dataShut_ = false;
    }
    sending_ = download;
    sendAt_ = 0;
  }
  // Compared at the end of the line, so that bytes sent ahead of the verb do not hide it.
  if (line.size() >= 4 && line.compare(line.size() - 4, 4, "abor") == 0) {
    sending_ = false;
    if (data_ >= 0 && !holdDataAtAbort && !dataShut_) {
      // Ends the download early but leaves the receiving side open, so the client's close is still
      // noticed.
      shutdown(data_, SHUT_WR);
      dataShut_ = true;
    }
  }
  std::string reply = lines_ < replies_.size() ? replies_[lines_] : "";
  ++lines_;
  for (std::size_t at = reply.find("{port}"); at != std::string::npos; at = reply.find("{port}"))
    reply.replace(at, 6, std::to_string(dataPort_));
  if (!reply.empty()) send(control_, reply.data(), reply.size(), MSG_NOSIGNAL);
}

void FtpPeer::EndData(bool reset) {
  dataReset_ = dataReset_ || reset;
  linesAtDataEnd_ = lines_;
  close(data_);
  data_ = -1;
  sending_ = false;
}

void FtpPeer::ServeData(bool& did) {
  if (data_ < 0) {
    data_ = Accept(dataListener_);
    if (data_ < 0) {
      idle::Want(dataListener_, POLLIN);
      return;
    }
    dataShut_ = false;
    did = true;
  }
  if (sending_ && !dataShut_) {
    // Starts the content over, for a download without end until "abor" clears sending_.
    if (sendAt_ == download.size() && streamUntilAbort) sendAt_ = 0;
    if (sendAt_ < download.size()) {
      ssize_t n = send(data_, download.data() + sendAt_, download.size() - sendAt_,
                       MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sendAt_ += std::size_t(n);
        dataSent_ += std::size_t(n);
        did = true;
      } else {
        idle::Want(data_, POLLOUT);
      }
    }
    if (sendAt_ == download.size() && !streamUntilAbort) {
      // Only the sending half closes: the client sees the end of the file, and its own close can
      // still be received.
      shutdown(data_, SHUT_WR);
      dataShut_ = true;
      sending_ = false;
      did = true;
    }
  }
  // Everything that has come, as a server reading the connection on its own would have.
  char buf[65536];
  bool got = false;
  ssize_t n;
  while ((n = recv(data_, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
    uploaded_.append(buf, std::size_t(n));
    got = true;
  }
  // 0 is an orderly close; an error other than having nothing to read ends the connection too, and
  // ECONNRESET marks it as reset.
  if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
    EndData(n < 0 && errno == ECONNRESET);
    did = true;
  } else if (got) {
    did = true;
  } else {
    idle::Want(data_, POLLIN);
  }
}

void FtpPeer::Pump() {
  bool did = false;
  // The data connection first: an end that came before a command is seen before it.
  ServeData(did);
  if (control_ < 0) {
    control_ = Accept(controlListener_);
    if (control_ < 0) {
      idle::Want(controlListener_, POLLIN);
    } else {
      did = true;
      if (!greeting.empty()) send(control_, greeting.data(), greeting.size(), MSG_NOSIGNAL);
      if (closeAfterGreeting) shutdown(control_, SHUT_WR);
    }
  }
  if (control_ >= 0) {
    char urgent;
    // The urgent byte travels outside the normal stream, so the read below does not return it.
    if (recv(control_, &urgent, 1, MSG_OOB | MSG_DONTWAIT) == 1) {
      urgent_ += urgent;
      did = true;
    }
    char buf[4096];
    ssize_t n = recv(control_, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      commands_.append(buf, std::size_t(n));
      // A read may hold part of a line or several; an unfinished one stays here until its CR LF
      // comes.
      pending_.append(buf, std::size_t(n));
      for (std::size_t end = pending_.find("\r\n"); end != std::string::npos;
           end = pending_.find("\r\n")) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        TakeLine(line);
      }
      did = true;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // After the client's close n is 0 and no wait is set, as a closed connection would poll
      // readable without end.
      idle::Want(control_, POLLIN | POLLPRI);
    }
  }
  if (did) idle::Found();
}

}  // namespace ftptest
