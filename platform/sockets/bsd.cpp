#include "platform/sockets/bsd.h"

#include <fcntl.h>
#include <linux/icmp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace bsd {
namespace {

sockaddr_in ToSockaddr(Address a) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = a.port;
  sa.sin_addr.s_addr = a.addr;
  return sa;
}

Address FromSockaddr(const sockaddr_in& sa) { return {sa.sin_addr.s_addr, sa.sin_port}; }

int LookupError(int gaiError) {
  switch (gaiError) {
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
    default: return 11001;
  }
}

}  // namespace

std::string LookupErrorText(int error) {
  switch (error) {
    case 11002: return gai_strerror(EAI_AGAIN);
    case 11003: return gai_strerror(EAI_FAIL);
    default: return gai_strerror(EAI_NONAME);
  }
}

int Socket(int type, int protocol) {
  int kind = type == 1 ? SOCK_STREAM : type == 2 ? SOCK_DGRAM : type == 3 ? SOCK_RAW : -1;
  if (kind < 0) {
    errno = ESOCKTNOSUPPORT;
    return -1;
  }
  return socket(AF_INET, kind | SOCK_CLOEXEC, protocol);
}

int Bind(int fd, Address a) {
  sockaddr_in sa = ToSockaddr(a);
  return bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

int Connect(int fd, Address a) {
  sockaddr_in sa = ToSockaddr(a);
  return connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

int Disconnect(int fd) {
  // Linux also takes a socket without a peer out of its delivery table here
  // (a raw socket would hear nothing more): only a socket with a peer needs it.
  sockaddr_in peer{};
  socklen_t peerLength = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
    return errno == ENOTCONN ? 0 : -1;
  sockaddr sa{};
  sa.sa_family = AF_UNSPEC;
  return connect(fd, &sa, sizeof sa);
}

int Listen(int fd, int backlog) { return listen(fd, backlog); }

int Accept(int fd, Address& peer) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  int flags = SOCK_CLOEXEC | (IsNonBlocking(fd) ? SOCK_NONBLOCK : 0);
  int s = accept4(fd, reinterpret_cast<sockaddr*>(&sa), &len, flags);
  if (s >= 0) peer = FromSockaddr(sa);
  return s;
}

int LocalName(int fd, Address& a) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return -1;
  a = FromSockaddr(sa);
  return 0;
}

int SetNonBlocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  return fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

bool IsNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

int ReadableBytes(int fd, int& count) { return ioctl(fd, FIONREAD, &count); }

int SetLinger(int fd, bool on, int seconds) {
  ::linger l{on ? 1 : 0, seconds};
  return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

int SetTtl(int fd, int ttl) { return setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl); }

int FilterEchoRequests(int fd) {
  icmp_filter filter{};
  filter.data = 1u << ICMP_ECHO;  // a set bit drops that type
  if (setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) return -1;
  // A raw socket takes every ICMP message from the moment it exists: what came before the
  // filter (another program's echo request on loopback, say) is dropped too.
  uint8_t discard[1500];
  while (recv(fd, discard, sizeof discard, MSG_DONTWAIT) >= 0) {
  }
  return 0;
}

int SendBufferSize(int fd, int& bytes) {
  socklen_t len = sizeof bytes;
  return getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, &len);
}

int PendingError(int fd, int& error) {
  socklen_t len = sizeof error;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
}

ssize_t Send(int fd, const void* buf, size_t len, int flags) {
  return send(fd, buf, len, flags | MSG_NOSIGNAL);
}

ssize_t Receive(int fd, void* buf, size_t len, int flags, Address* from) {
  sockaddr_in sa{};
  socklen_t salen = sizeof sa;
  ssize_t n = recvfrom(fd, buf, len, flags, reinterpret_cast<sockaddr*>(&sa), &salen);
  if (n >= 0 && from) *from = FromSockaddr(sa);
  return n;
}

int Close(int fd) { return close(fd); }

int Poll(const Interest* want, Readiness* out, int count, int timeoutMs) {
  std::vector<pollfd> p(count);
  for (int i = 0; i < count; ++i) {
    short events = (want[i].read ? POLLIN : 0) | (want[i].write ? POLLOUT : 0) |
                   (want[i].urgent ? POLLPRI : 0);
    p[i] = {want[i].fd, events, 0};
  }
  int r;
  do r = poll(p.data(), p.size(), timeoutMs);
  while (r < 0 && errno == EINTR && timeoutMs == 0);
  for (int i = 0; i < count && r >= 0; ++i) {
    short ev = p[i].revents;
    out[i].invalid = ev & POLLNVAL;
    out[i].readable = ev & (POLLIN | POLLHUP | POLLERR);
    out[i].writable = ev & POLLOUT;
    out[i].urgent = ev & POLLPRI;
    out[i].error = ev & (POLLERR | POLLHUP);
  }
  return r;
}

int LookupName(const char* name, uint32_t& addr, std::string& officialName) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* list = nullptr;
  int r = getaddrinfo(name, nullptr, &hints, &list);
  if (r != 0) return LookupError(r);
  int result = 11001;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET || ai->ai_addrlen < sizeof(sockaddr_in)) continue;
    addr = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
    officialName = list->ai_canonname ? list->ai_canonname : name;
    result = 0;
    break;
  }
  freeaddrinfo(list);
  return result;
}

int LookupAddress(uint32_t addr, std::string& name) {
  sockaddr_in sa = ToSockaddr({addr, 0});
  char host[NI_MAXHOST];
  int r = getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                      NI_NAMEREQD);
  if (r != 0) return LookupError(r);
  name = host;
  return 0;
}

}  // namespace bsd
