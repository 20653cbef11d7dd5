/*
 * Wraps the kernel's socket calls and the resolver so that callers deal in Address values instead
 * of sockaddr structures. An outgoing address goes through ToSockaddr and an incoming one through
 * FromSockaddr, with a SocketName on the stack holding the system form. Nothing is remembered
 * between calls: the caller owns each descriptor and closes it with Close. A failing socket call
 * leaves its reason in errno, to be read before another call changes it, while the name lookups
 * return their error number directly.
 */
#include "platform/sockets/bsd.h"

#include <fcntl.h>
#include <net/if.h>  // before linux/icmp.h, whose linux/if.h then leaves glibc's names alone
#include <linux/icmp.h>
#include <netdb.h>
#include <netinet/icmp6.h>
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

// Either family's socket address, with its length.
struct SocketName {
  sockaddr_storage storage{};
  socklen_t length = 0;
  sockaddr* Raw() { return reinterpret_cast<sockaddr*>(&storage); }
};

// Port and address are copied without byte swapping because Address already holds network order.
// The storage starts zeroed, so fields not set here, such as the IPv6 flow label, go to the kernel
// as 0.
SocketName ToSockaddr(const Address& a) {
  SocketName n;
  if (a.v6) {
    auto* sa = reinterpret_cast<sockaddr_in6*>(&n.storage);
    sa->sin6_family = AF_INET6;
    sa->sin6_port = a.port;
    std::memcpy(&sa->sin6_addr, a.addr6, 16);
    sa->sin6_scope_id = a.scope;
    n.length = sizeof(sockaddr_in6);
  } else {
    auto* sa = reinterpret_cast<sockaddr_in*>(&n.storage);
    sa->sin_family = AF_INET;
    sa->sin_port = a.port;
    sa->sin_addr.s_addr = a.addr;
    n.length = sizeof(sockaddr_in);
  }
  return n;
}

// A family other than the two known ones gives a default Address, all zero. Receive relies on this
// when the kernel fills in no sender, as on a TCP connection: its zeroed storage then reads as
// AF_UNSPEC.
Address FromSockaddr(const sockaddr* raw) {
  Address a;
  if (raw->sa_family == AF_INET6) {
    auto* sa = reinterpret_cast<const sockaddr_in6*>(raw);
    a.v6 = true;
    a.port = sa->sin6_port;
    std::memcpy(a.addr6, &sa->sin6_addr, 16);
    a.scope = sa->sin6_scope_id;
  } else if (raw->sa_family == AF_INET) {
    auto* sa = reinterpret_cast<const sockaddr_in*>(raw);
    a.addr = sa->sin_addr.s_addr;
    a.port = sa->sin_port;
  }
  return a;
}

// Drops what a raw socket queued before its filter was set.
void DropQueued(int fd) {
  uint8_t discard[1500];
  // Each call takes one message, cutting off what exceeds the buffer. An empty message returns 0
  // and the loop goes on; it ends when recv fails, normally because nothing is left to read
  // without waiting.
  while (recv(fd, discard, sizeof discard, MSG_DONTWAIT) >= 0) {
  }
}

// Resolver failures other than the two named, system errors included, become "host not found".
// LookupErrorText maps the numbers back, so those failures all read as EAI_NONAME's text.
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

int Socket(int type, int protocol, bool v6) {
  int kind = type == 1 ? SOCK_STREAM : type == 2 ? SOCK_DGRAM : type == 3 ? SOCK_RAW : -1;
  if (kind < 0) {
    // No system call has run for an unknown type, so errno is set here to keep the -1 contract.
    errno = ESOCKTNOSUPPORT;
    return -1;
  }
  // Close-on-exec is set as the socket is created, leaving no moment in which another thread's
  // fork and exec could pass it to a child.
  return socket(v6 ? AF_INET6 : AF_INET, kind | SOCK_CLOEXEC, protocol);
}

int Bind(int fd, Address a) {
  SocketName n = ToSockaddr(a);
  return bind(fd, n.Raw(), n.length);
}

int Connect(int fd, Address a) {
  SocketName n = ToSockaddr(a);
  return connect(fd, n.Raw(), n.length);
}

int Disconnect(int fd) {
  // Linux also takes a socket without a peer out of its delivery table here
  // (a raw socket would hear nothing more): only a socket with a peer needs it.
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
    return errno == ENOTCONN ? 0 : -1;
  // Connecting to an AF_UNSPEC address is how Linux is told to forget a socket's peer.
  sockaddr sa{};
  sa.sa_family = AF_UNSPEC;
  return connect(fd, &sa, sizeof sa);
}

int Listen(int fd, int backlog) { return listen(fd, backlog); }

int Accept(int fd, Address& peer) {
  SocketName n;
  n.length = sizeof n.storage;
  // On Linux an accepted socket does not inherit O_NONBLOCK, so the listener's mode is looked up
  // and passed on. On failure peer keeps its old value.
  int flags = SOCK_CLOEXEC | (IsNonBlocking(fd) ? SOCK_NONBLOCK : 0);
  int s = accept4(fd, n.Raw(), &n.length, flags);
  if (s >= 0) peer = FromSockaddr(n.Raw());
  return s;
}

int LocalName(int fd, Address& a) {
  SocketName n;
  n.length = sizeof n.storage;
  if (getsockname(fd, n.Raw(), &n.length) != 0) return -1;
  a = FromSockaddr(n.Raw());
  return 0;
}

int SetNonBlocking(int fd, bool on) {
  // The present flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
  // alone would clear the others.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  return fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

bool IsNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  // A descriptor whose flags cannot be read counts as blocking.
  return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

int ReadableBytes(int fd, int& count) { return ioctl(fd, FIONREAD, &count); }

// With on set and seconds 0, closing a TCP connection resets it and discards unsent data instead
// of finishing in the background.
int SetLinger(int fd, bool on, int seconds) {
  ::linger l{on ? 1 : 0, seconds};
  return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

int SetTtl(int fd, int ttl, bool v6) {
  if (v6) return setsockopt(fd, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl);
  return setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
}

int FilterEchoRequests(int fd) {
  icmp_filter filter{};
  filter.data = 1u << ICMP_ECHO;  // a set bit drops that type
  if (setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) return -1;
  // A raw socket takes every ICMP message from the moment it exists: what came before the
  // filter (another program's echo request on loopback, say) is dropped too.
  DropQueued(fd);
  return 0;
}

int FilterIcmpv6(int fd) {
  icmp6_filter filter;
  // Blocking everything also initialises the filter, which is declared without a value; the types
  // let through are then opened one by one.
  ICMP6_FILTER_SETBLOCKALL(&filter);
  for (int type : {ICMP6_DST_UNREACH, ICMP6_PACKET_TOO_BIG, ICMP6_TIME_EXCEEDED,
                   ICMP6_PARAM_PROB, ICMP6_ECHO_REPLY})
    ICMP6_FILTER_SETPASS(type, &filter);
  if (setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) != 0) return -1;
  // Emptying the queue has to follow setting the filter. In the other order, an unwanted message
  // arriving between the two steps would stay queued.
  DropQueued(fd);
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
  // Without MSG_NOSIGNAL, writing to a stream whose peer has gone would by default end the
  // process. With it the call fails with EPIPE, which ErrnoToWsa reports as WSAECONNRESET.
  return send(fd, buf, len, flags | MSG_NOSIGNAL);
}

ssize_t Receive(int fd, void* buf, size_t len, int flags, Address* from) {
  SocketName n;
  n.length = sizeof n.storage;
  ssize_t got = recvfrom(fd, buf, len, flags, n.Raw(), &n.length);
  if (got >= 0 && from) *from = FromSockaddr(n.Raw());
  return got;
}

int Close(int fd) { return close(fd); }

// want and out are parallel arrays of count entries. When poll fails, out is left untouched, so
// its contents count only if the result is not negative.
int Poll(const Interest* want, Readiness* out, int count, int timeoutMs) {
  std::vector<pollfd> p(count);
  for (int i = 0; i < count; ++i) {
    short events = (want[i].read ? POLLIN : 0) | (want[i].write ? POLLOUT : 0) |
                   (want[i].urgent ? POLLPRI : 0);
    p[i] = {want[i].fd, events, 0};
  }
  int r;
  // An interrupted poll is repeated only for a zero timeout, where repeating adds no wait.
  // Otherwise the caller gets -1 with EINTR, since starting again here would run the full timeout
  // anew.
  do r = poll(p.data(), p.size(), timeoutMs);
  while (r < 0 && errno == EINTR && timeoutMs == 0);
  for (int i = 0; i < count && r >= 0; ++i) {
    short ev = p[i].revents;
    out[i].invalid = ev & POLLNVAL;
    // Hang-up and error count as readable so that a reader wakes and meets the end or the error in
    // its next receive. The kernel reports both unasked: an entry with read false that gets
    // POLLHUP still comes back with readable and error true.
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
  // "Not found" stands unless the loop meets an IPv4 entry, and the first such entry wins. addr
  // and officialName are written only on success.
  int result = 11001;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET || ai->ai_addrlen < sizeof(sockaddr_in)) continue;
    addr = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
    // The resolver puts the canonical name in the first entry of the list only, hence list and not
    // ai. It is copied before freeaddrinfo releases it.
    officialName = list->ai_canonname ? list->ai_canonname : name;
    result = 0;
    break;
  }
  freeaddrinfo(list);
  return result;
}

int LookupNameAll(const char* name, bool withIpv6, std::vector<Address>& list) {
  list.clear();
  addrinfo hints{};
  hints.ai_family = withIpv6 ? AF_UNSPEC : AF_INET;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address
  addrinfo* found = nullptr;
  int r = getaddrinfo(name, nullptr, &hints, &found);
  if (r != 0) return LookupError(r);
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    bool usable = (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) ||
                  (ai->ai_family == AF_INET6 && ai->ai_addrlen >= sizeof(sockaddr_in6));
    if (!usable) continue;
    Address a = FromSockaddr(ai->ai_addr);
    a.port = 0;
    bool seen = false;
    for (const Address& b : list)
      seen = seen || (a.v6 == b.v6 && a.addr == b.addr && a.scope == b.scope &&
                      std::memcmp(a.addr6, b.addr6, 16) == 0);
    if (!seen) list.push_back(a);
  }
  freeaddrinfo(found);
  return list.empty() ? 11001 : 0;
}

int LookupAddress(uint32_t addr, std::string& name) {
  Address a;
  a.addr = addr;
  return LookupAddress6(a, name);
}

int LookupAddress6(const Address& a, std::string& name) {
  SocketName n = ToSockaddr(a);
  char host[NI_MAXHOST];
  // NI_NAMEREQD makes an address without a name an error; otherwise getnameinfo would succeed with
  // the address written as digits. name is changed only on success.
  int r = getnameinfo(n.Raw(), n.length, host, sizeof host, nullptr, 0, NI_NAMEREQD);
  if (r != 0) return LookupError(r);
  name = host;
  return 0;
}

uint32_t InterfaceIndex(const char* name) { return if_nametoindex(name); }

}  // namespace bsd
