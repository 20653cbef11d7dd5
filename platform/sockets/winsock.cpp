// The Windows Sockets calls over non-blocking BSD sockets.
#include "platform/sockets/winsock.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/clock/clock.h"
#include "platform/sockets/bsd.h"
#include "platform/sockets/internal.h"
#include "platform/wait/wait.h"

namespace winsock {
using detail::SocketInfo;
using detail::PendingBytes;

namespace {

constexpr int kKnownFlags = 1 | 2 | 4;  // out-of-band, peek, do not route
constexpr int kMaxDatagram = 65536;
// What a gathering socket holds before it hands on: a quarter of what the kernel
// buffers for the socket, within these bounds. Large pieces cut the system
// calls and wake-ups of a fast transfer, up to what still stays in the
// processor's second-level cache; on a slow link the kernel buffers little, so
// a close or an abort never waits on much more than it holds anyway. (A put over
// loopback, 4 MiB buffered: 512 KiB pieces took 0.85-0.97 x the CPU of 256 KiB
// ones, most of it the kernel's side of each send; 1 MiB ones were not clearly
// cheaper than 512 KiB, and slower.)
constexpr std::size_t kGatherMin = 64 * 1024, kGatherMax = 512 * 1024;
constexpr std::size_t kReadAhead = 256 * 1024;  // what a stream receive takes from the kernel at once
constexpr int kPeek = 2;
// A test build leaves the kernel receive's Want out: the idle wait's spin check must catch it.
#ifdef WINSOCK_FORGETS_RECEIVE_WANT
constexpr bool kReceiveWants = false;
#else
constexpr bool kReceiveWants = true;
#endif

bool rawRefused = false;

AsyncSelectHandler& Handler() {
  static AsyncSelectHandler handler;
  return handler;
}

int Fail() {
  detail::FailWithErrno(errno);
  return SOCKET_ERROR;
}

// An address of the socket's own family, in the layout of that family.
bool ReadAddress(const SocketInfo& info, const sockaddr_in* name, int namelen, bsd::Address& a) {
  if (!name || namelen < int(sizeof(sockaddr_in))) {
    detail::FailWith(WSAEFAULT);
    return false;
  }
  if (name->sin_family != AF_INET || info.v6) {
    detail::FailWith(WSAEAFNOSUPPORT);
    return false;
  }
  a = {};
  a.addr = name->sin_addr;
  a.port = name->sin_port;
  return true;
}

bool ReadAddress(const SocketInfo& info, const sockaddr_in6* name, int namelen, bsd::Address& a) {
  if (!name || namelen < int(sizeof(sockaddr_in6))) {
    detail::FailWith(WSAEFAULT);
    return false;
  }
  if (name->sin6_family != AF_INET6 || !info.v6) {
    detail::FailWith(WSAEAFNOSUPPORT);
    return false;
  }
  a = {};
  a.v6 = true;
  a.port = name->sin6_port;
  std::memcpy(a.addr6, name->sin6_addr, 16);
  a.scope = name->sin6_scope_id;
  return true;
}

bool NoPeer(const bsd::Address& a) {
  if (!a.v6) return a.addr == 0;
  return std::all_of(std::begin(a.addr6), std::end(a.addr6), [](uint8_t b) { return b == 0; });
}

// An IPv6 address written where an IPv4 one is asked for is no address (0).
void WriteAddress(const bsd::Address& a, sockaddr_in* name, int* namelen) {
  if (!name || !namelen || *namelen < int(sizeof(sockaddr_in))) return;
  *name = {};
  name->sin_family = AF_INET;
  name->sin_port = a.port;
  name->sin_addr = a.v6 ? 0 : a.addr;
  *namelen = sizeof(sockaddr_in);
}

void WriteAddress(const bsd::Address& a, sockaddr_in6* name, int* namelen) {
  if (!name || !namelen || *namelen < int(sizeof(sockaddr_in6))) return;
  *name = {};
  name->sin6_family = AF_INET6;
  name->sin6_port = a.port;
  if (a.v6) {
    std::memcpy(name->sin6_addr, a.addr6, 16);
    name->sin6_scope_id = a.scope;
  } else {  // IPv4-mapped
    name->sin6_addr[10] = name->sin6_addr[11] = 0xFF;
    std::memcpy(name->sin6_addr + 12, &a.addr, 4);
  }
  *namelen = sizeof(sockaddr_in6);
}

bool CheckBuffer(const void* buf, int len, int flags) {
  if (len < 0 || (len > 0 && !buf)) {
    detail::FailWith(WSAEFAULT);
    return false;
  }
  if (flags & ~kKnownFlags) {
    detail::FailWith(WSAEOPNOTSUPP);
    return false;
  }
  return true;
}

bool Transient(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR; }

// Linux reports an ICMP error that arrived for a connected datagram or raw
// socket on its next call, although the error belongs to an earlier datagram
// (and a raw socket gets the ICMP message itself as data anyway). Such a call
// is made once more, so that it answers for itself.
bool RetryAfterStaleError(const SocketInfo& info, ssize_t n) {
  return n < 0 && info.type != SOCK_STREAM && !Transient(errno);
}

// A raw IPv4 socket hands each datagram with its IP header; the programs get
// the message from its own header on. A datagram too short for its IP header
// is dropped.
ssize_t ReceiveRaw(SOCKET s, void* buf, int len, int flags, bsd::Address* from) {
  static uint8_t packet[kMaxDatagram];
  for (;;) {
    ssize_t n = bsd::Receive(s, packet, sizeof packet, flags, from);
    if (n < 0) return n;
    int offset = detail::IpPayloadOffset(packet, std::size_t(n));
    if (offset >= 0) {
      std::size_t give = std::min<std::size_t>(std::size_t(n) - offset, std::size_t(len));
      if (give > 0) std::memcpy(buf, packet + offset, give);
      return ssize_t(give);
    }
    if (flags & 2) bsd::Receive(s, packet, sizeof packet, 0, nullptr);  // peeked: drop it
  }
}

// FIONREAD on a raw socket: the size of the next message without its IP header.
int RawReadable(SOCKET s, uint32_t& count) {
  static uint8_t scratch[kMaxDatagram];
  ssize_t n = ReceiveRaw(s, scratch, sizeof scratch, 2, nullptr);
  if (n < 0 && Transient(errno)) n = 0;
  if (n < 0) return Fail();
  count = uint32_t(n);
  return 0;
}

// A stream receive served from what was read ahead; the kernel is asked (for as
// much as it has, up to kReadAhead) only when nothing is left, so a program that
// receives in small pieces makes one system call for many of them.
ssize_t ReceiveAhead(SOCKET s, SocketInfo& info, void* buf, std::size_t len, int flags) {
  PendingBytes& ahead = info.ahead;
  if (ahead.Size() == 0) {
    ahead.Allocate(kReadAhead);
    ahead.Clear();
    ssize_t got = bsd::Receive(s, ahead.data.get(), kReadAhead, 0, nullptr);
    if (got <= 0) return got;
    ahead.end = std::size_t(got);
  }
  std::size_t give = std::min(len, ahead.Size());
  std::memcpy(buf, ahead.Begin(), give);
  if (!(flags & kPeek)) ahead.at += give;
  return ssize_t(give);
}

// A layer carries only the stream itself: no out-of-band bytes, no peeking.
ssize_t Unsupported() {
  errno = EOPNOTSUPP;
  return -1;
}

ssize_t ReceiveLayered(SOCKET s, StreamLayer& layer, void* buf, int len, int flags) {
  if (flags != 0) return Unsupported();
  short wants = POLLIN;
  ssize_t n = layer.Read(buf, std::size_t(len), wants);
  if (n >= 0 || !Transient(errno)) idle::Found();
  else if (kReceiveWants) idle::Want(s, wants);
  return n;
}

ssize_t Receive(SOCKET s, SocketInfo& info, void* buf, int len, int flags, bsd::Address* from) {
  if (info.layer && len > 0) return ReceiveLayered(s, *info.layer, buf, len, flags);
  // Out-of-band bytes and a window's notified sockets go to the kernel itself
  // (a notification comes only for what the kernel holds); bytes read ahead come first.
  bool ahead = info.type == SOCK_STREAM && !from && len > 0 && (flags & ~kPeek) == 0 &&
               (!info.notifying || info.ahead.Size() > 0);
  if (ahead) {
    ssize_t n = ReceiveAhead(s, info, buf, std::size_t(len), flags);
    if (n >= 0 || !Transient(errno)) idle::Found();
    else idle::Want(s, POLLIN);
    return n;
  }
  ssize_t n = info.stripsIpHeader ? ReceiveRaw(s, buf, len, flags, from)
                                  : bsd::Receive(s, buf, len, flags, from);
  if (info.stripsIpHeader && RetryAfterStaleError(info, n))
    n = ReceiveRaw(s, buf, len, flags, from);
  // Bytes, the end of the stream or an error: each is something for the program to act on.
  if (n >= 0 || !Transient(errno)) idle::Found();
  else if (kReceiveWants) idle::Want(s, POLLIN);
  return n;
}

// A stream send to the kernel, or to the layer that carries the stream; with
// EAGAIN, what the socket waits for is in `wants`.
ssize_t SendOn(SOCKET s, SocketInfo& info, const void* buf, std::size_t len, int flags,
               short& wants) {
  wants = POLLOUT;
  if (!info.layer) return bsd::Send(s, buf, len, flags);
  if (flags != 0) return Unsupported();
  return info.layer->Write(buf, len, wants);
}

// Hands the held bytes to the kernel; false (errno set, `wants` what it waits for)
// when some are left.
bool SendHeld(SOCKET s, SocketInfo& info, short& wants) {
  PendingBytes& held = info.held;
  while (held.Size() > 0) {
    ssize_t n = SendOn(s, info, held.Begin(), held.Size(), 0, wants);
    if (n < 0) return false;
    held.at += std::size_t(n);
  }
  held.Clear();
  return true;
}

std::size_t GatherLimit(SOCKET s) {
  int kernel = 0;
  if (bsd::SendBufferSize(s, kernel) != 0) return kGatherMin;
  return std::clamp(std::size_t(kernel) / 4, kGatherMin, kGatherMax);
}

// A send on a stream socket: held bytes go first, so the order stays. A
// gathering socket takes small sends in after what it holds while there is
// room up to its limit; once that is reached, everything held goes to the
// kernel before more is taken.
ssize_t SendStream(SOCKET s, SocketInfo& info, const void* buf, std::size_t len, int flags,
                   short& wants) {
  bool gather = info.gathersSends && flags == 0 && len < kGatherMin;
  PendingBytes& held = info.held;
  if (gather && info.heldLimit == 0) {
    info.heldLimit = GatherLimit(s);
    held.Allocate(info.heldLimit);
  }
  if (gather && held.end + len <= info.heldLimit) {
    std::memcpy(held.data.get() + held.end, buf, len);
    held.end += len;
    return ssize_t(len);
  }
  if (!SendHeld(s, info, wants)) return -1;
  if (gather) return SendStream(s, info, buf, len, flags, wants);
  return SendOn(s, info, buf, len, flags, wants);
}

}  // namespace

int detail::IpPayloadOffset(const uint8_t* packet, std::size_t length) {
  constexpr std::size_t kMinimumHeader = 20;
  if (length < kMinimumHeader) return -1;
  std::size_t headerLength = (packet[0] & 0x0F) * 4u;
  if (headerLength < kMinimumHeader || headerLength > length) return -1;
  return int(headerLength);
}

int WSAStartup(uint16_t) { return 0; }
int WSACleanup() { return 0; }

bool RawSocketRefused() { return rawRefused; }

void SetAsyncSelectHandler(AsyncSelectHandler handler) { Handler() = std::move(handler); }

int WSAAsyncSelect(SOCKET s, HWND window, unsigned message, long events) {
  SocketInfo* info = detail::Lookup(s);
  if (!info) return SOCKET_ERROR;
  if (!Handler()) {
    detail::FailWith(WSAEINVAL);
    return SOCKET_ERROR;
  }
  // Asking for notifications makes the socket non-blocking, as on Windows Sockets.
  if (bsd::SetNonBlocking(s, true) != 0) return Fail();
  if (!Handler()(s, window, message, events)) {
    detail::FailWith(WSAEINVAL);
    return SOCKET_ERROR;
  }
  info->notifying = events != 0;
  return 0;
}

SOCKET socket(int af, int type, int protocol) {
  if (af != AF_INET && af != AF_INET6) {
    detail::FailWith(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  bool v6 = af == AF_INET6;
  int fd = bsd::Socket(type, protocol, v6);
  if (fd < 0) {
    rawRefused = type == SOCK_RAW && (errno == EPERM || errno == EACCES);
    Fail();
    return INVALID_SOCKET;
  }
  SocketInfo& info = detail::Register(fd, type, protocol, v6);
  if (type == SOCK_RAW) {
    // A raw IPv6 socket hands each message without the IP header already.
    info.stripsIpHeader = !v6;
    // The stack these programs were written for never handed a program its own echo requests.
    int filtered = 0;
    if (!v6 && protocol == bsd::kIcmp) filtered = bsd::FilterEchoRequests(fd);
    if (v6 && protocol == bsd::kIcmpv6) filtered = bsd::FilterIcmpv6(fd);
    if (filtered != 0) {
      int e = errno;
      detail::Unregister(fd);
      bsd::Close(fd);
      detail::FailWithErrno(e);
      return INVALID_SOCKET;
    }
  }
  return fd;
}

namespace {

template <typename Name>
int BindName(SOCKET s, const Name* name, int namelen) {
  SocketInfo* info = detail::Lookup(s);
  bsd::Address a;
  if (!info || !ReadAddress(*info, name, namelen, a)) return SOCKET_ERROR;
  return bsd::Bind(s, a) == 0 ? 0 : Fail();
}

int ConnectTo(SOCKET s, SocketInfo* info, const bsd::Address& a) {
  if (NoPeer(a)) {
    // No peer: a datagram or raw socket is left unconnected; a stream has nowhere to go.
    if (info->type == SOCK_STREAM) {
      detail::FailWith(WSAEADDRNOTAVAIL);
      return SOCKET_ERROR;
    }
    return bsd::Disconnect(s) == 0 ? 0 : Fail();
  }
  if (bsd::Connect(s, a) == 0) {
    idle::Found();
    return 0;
  }
  if (errno == EINPROGRESS) {
    info->connectPending = true;
    info->connectFailed = false;
    idle::Want(s, POLLOUT);
  } else {
    idle::Found();
  }
  return Fail();
}

template <typename Name>
int ConnectName(SOCKET s, const Name* name, int namelen) {
  SocketInfo* info = detail::Lookup(s);
  bsd::Address a;
  if (!info || !ReadAddress(*info, name, namelen, a)) return SOCKET_ERROR;
  return ConnectTo(s, info, a);
}

}  // namespace

int bind(SOCKET s, const sockaddr_in* name, int namelen) { return BindName(s, name, namelen); }
int bind(SOCKET s, const sockaddr_in6* name, int namelen) { return BindName(s, name, namelen); }
int connect(SOCKET s, const sockaddr_in* name, int namelen) {
  return ConnectName(s, name, namelen);
}
int connect(SOCKET s, const sockaddr_in6* name, int namelen) {
  return ConnectName(s, name, namelen);
}

int listen(SOCKET s, int backlog) {
  if (!detail::Lookup(s)) return SOCKET_ERROR;
  return bsd::Listen(s, backlog) == 0 ? 0 : Fail();
}

namespace {

template <typename Name>
SOCKET AcceptName(SOCKET s, Name* addr, int* addrlen) {
  SocketInfo* info = detail::Lookup(s);
  if (!info) return INVALID_SOCKET;
  bool v6 = info->v6;
  bsd::Address peer;
  int fd = bsd::Accept(s, peer);
  if (fd < 0) {
    if (Transient(errno)) idle::Want(s, POLLIN);
    Fail();
    return INVALID_SOCKET;
  }
  detail::Register(fd, SOCK_STREAM, 0, v6);
  idle::Found();
  WriteAddress(peer, addr, addrlen);
  return fd;
}

template <typename Name>
int LocalNameOf(SOCKET s, Name* name, int* namelen) {
  if (!detail::Lookup(s)) return SOCKET_ERROR;
  if (!name || !namelen || *namelen < int(sizeof(Name))) {
    detail::FailWith(WSAEFAULT);
    return SOCKET_ERROR;
  }
  bsd::Address a;
  if (bsd::LocalName(s, a) != 0) return Fail();
  WriteAddress(a, name, namelen);
  return 0;
}

}  // namespace

SOCKET accept(SOCKET s, sockaddr_in* addr, int* addrlen) { return AcceptName(s, addr, addrlen); }
SOCKET accept(SOCKET s, sockaddr_in6* addr, int* addrlen) { return AcceptName(s, addr, addrlen); }
int getsockname(SOCKET s, sockaddr_in* name, int* namelen) { return LocalNameOf(s, name, namelen); }
int getsockname(SOCKET s, sockaddr_in6* name, int* namelen) {
  return LocalNameOf(s, name, namelen);
}

int ioctlsocket(SOCKET s, long cmd, uint32_t* argp) {
  SocketInfo* info = detail::Lookup(s);
  if (!info) return SOCKET_ERROR;
  if (!argp) {
    detail::FailWith(WSAEFAULT);
    return SOCKET_ERROR;
  }
  if (cmd == FIONBIO) return bsd::SetNonBlocking(s, *argp != 0) == 0 ? 0 : Fail();
  if (cmd == FIONREAD) {
    int count = 0;
    short wants = POLLIN;
    if (info->stripsIpHeader) {
      if (RawReadable(s, *argp) != 0) return SOCKET_ERROR;
    } else if (info->layer) {
      // What the layer has decoded: bytes of its own records that carry no data
      // are nothing to read.
      *argp = uint32_t(info->layer->Readable(true, wants));
    } else {
      if (bsd::ReadableBytes(s, count) != 0) return Fail();
      *argp = uint32_t(std::min<std::size_t>(std::size_t(count) + info->ahead.Size(), UINT32_MAX));
    }
    // Nothing to read: the round waits for data. Bytes waiting are not yet
    // progress; reading them is.
    if (*argp == 0) idle::Want(s, wants);
    return 0;
  }
  detail::FailWith(WSAEINVAL);
  return SOCKET_ERROR;
}

int getsockopt(SOCKET s, int level, int optname, void* optval, int* optlen) {
  SocketInfo* info = detail::Lookup(s);
  if (!info) return SOCKET_ERROR;
  if (!optval || !optlen || *optlen < int(sizeof(int))) {
    detail::FailWith(WSAEFAULT);
    return SOCKET_ERROR;
  }
  if (level != SOL_SOCKET || optname != SO_ERROR) {
    detail::FailWith(WSAENOPROTOOPT);
    return SOCKET_ERROR;
  }
  std::memcpy(optval, &info->connectError, sizeof(int));
  *optlen = sizeof(int);
  info->connectError = 0;
  return 0;
}

int setsockopt(SOCKET s, int level, int optname, const void* optval, int optlen) {
  if (!detail::Lookup(s)) return SOCKET_ERROR;
  if (!optval) {
    detail::FailWith(WSAEFAULT);
    return SOCKET_ERROR;
  }
  if (level == SOL_SOCKET && optname == SO_LINGER) {
    if (optlen < int(sizeof(linger))) {
      detail::FailWith(WSAEFAULT);
      return SOCKET_ERROR;
    }
    linger l;
    std::memcpy(&l, optval, sizeof l);
    if (l.l_onoff != 0 && l.l_linger == 0) {  // closes with a reset
      SocketInfo* info = detail::Lookup(s);
      info->held.Clear();
      if (info->layer) info->layer->Abandon();
    }
    return bsd::SetLinger(s, l.l_onoff != 0, l.l_linger) == 0 ? 0 : Fail();
  }
  if (level == SOL_SOCKET && optname == SO_DATAGRAM_TTL) {
    int ttl;
    if (optlen == 2) {
      uint16_t v;
      std::memcpy(&v, optval, 2);
      ttl = v;
    } else if (optlen >= 4) {
      std::memcpy(&ttl, optval, 4);
    } else {
      detail::FailWith(WSAEFAULT);
      return SOCKET_ERROR;
    }
    return bsd::SetTtl(s, ttl, detail::Lookup(s)->v6) == 0 ? 0 : Fail();
  }
  if (level == SOL_SOCKET && optname == SO_GATHER_SENDS) {
    int on;
    if (optlen < int(sizeof on)) {
      detail::FailWith(WSAEFAULT);
      return SOCKET_ERROR;
    }
    std::memcpy(&on, optval, sizeof on);
    SocketInfo* info = detail::Lookup(s);
    if (info->type != SOCK_STREAM) {
      detail::FailWith(WSAENOPROTOOPT);
      return SOCKET_ERROR;
    }
    info->gathersSends = on != 0;
    // What is left (the kernel's buffer is full) goes with the next send or the close.
    short wants;
    if (!info->gathersSends) SendHeld(s, *info, wants);
    return 0;
  }
  detail::FailWith(WSAENOPROTOOPT);
  return SOCKET_ERROR;
}

int send(SOCKET s, const void* buf, int len, int flags) {
  SocketInfo* info = detail::Lookup(s);
  if (!info || !CheckBuffer(buf, len, flags)) return SOCKET_ERROR;
  // A put's every send: taken in by a gathering socket that has room (as SendStream
  // would), with nothing else to do on the way.
  PendingBytes& held = info->held;
  if (info->gathersSends && flags == 0 && len > 0 && std::size_t(len) < kGatherMin &&
      held.end + std::size_t(len) <= info->heldLimit) {
    std::memcpy(held.data.get() + held.end, buf, std::size_t(len));
    held.end += std::size_t(len);
    idle::Found();
    return len;
  }
  short wants = POLLOUT;
  ssize_t n = info->type == SOCK_STREAM ? SendStream(s, *info, buf, std::size_t(len), flags, wants)
                                        : bsd::Send(s, buf, std::size_t(len), flags);
  if (RetryAfterStaleError(*info, n)) n = bsd::Send(s, buf, std::size_t(len), flags);
  int e = errno;
  if (n < 0 && Transient(e)) idle::Want(s, wants);  // no room yet
  else idle::Found();
  if (n < 0) {
    detail::FailWithErrno(e);
    return SOCKET_ERROR;
  }
  return int(n);
}

int AttachStreamLayer(SOCKET s, std::unique_ptr<StreamLayer> layer) {
  SocketInfo* info = detail::Lookup(s);
  if (!info) return SOCKET_ERROR;
  // Bytes the kernel gave before the layer came are not the layer's: a peer that
  // sends them has broken the protocol (and they must not pass as protected).
  if (info->type != SOCK_STREAM || info->layer || info->ahead.Size() > 0 ||
      info->held.Size() > 0 || !layer) {
    detail::FailWith(WSAEINVAL);
    return SOCKET_ERROR;
  }
  info->layer = std::move(layer);
  return 0;
}

StreamLayer* AttachedLayer(SOCKET s) {
  SocketInfo* info = detail::Lookup(s);
  return info ? info->layer.get() : nullptr;
}

bool LayerHoldsReceived(SOCKET s) {
  SocketInfo* info = detail::Lookup(s);
  if (!info || !info->layer) return false;
  short unused;
  return info->layer->Readable(false, unused) > 0 || info->layer->Ended();
}

int recv(SOCKET s, void* buf, int len, int flags) {
  SocketInfo* info = detail::Lookup(s);
  if (!info || !CheckBuffer(buf, len, flags)) return SOCKET_ERROR;
  ssize_t n = Receive(s, *info, buf, len, flags, nullptr);
  return n < 0 ? Fail() : int(n);
}

namespace {

template <typename Name>
int ReceiveFrom(SOCKET s, void* buf, int len, int flags, Name* from, int* fromlen) {
  SocketInfo* info = detail::Lookup(s);
  if (!info || !CheckBuffer(buf, len, flags)) return SOCKET_ERROR;
  bsd::Address source;
  ssize_t n = Receive(s, *info, buf, len, flags, &source);
  if (n < 0) return Fail();
  WriteAddress(source, from, fromlen);
  return int(n);
}

}  // namespace

int recvfrom(SOCKET s, void* buf, int len, int flags, sockaddr_in* from, int* fromlen) {
  return ReceiveFrom(s, buf, len, flags, from, fromlen);
}
int recvfrom(SOCKET s, void* buf, int len, int flags, sockaddr_in6* from, int* fromlen) {
  return ReceiveFrom(s, buf, len, flags, from, fromlen);
}

int closesocket(SOCKET s) {
  SocketInfo* info = detail::Lookup(s);
  if (!info) return SOCKET_ERROR;
  short wants = POLLOUT;
  bool pending = !SendHeld(s, *info, wants) && Transient(errno);
  // A layer ends its stream in order (a TLS close) before the descriptor goes.
  if (!pending && info->layer) pending = info->layer->Finish(wants) != 0 && Transient(errno);
  if (pending) {
    // Not closed yet: the caller yields and tries again; the idle wait sleeps
    // until the kernel has room.
    idle::Want(s, wants);
    detail::FailWith(WSAEWOULDBLOCK);
    return SOCKET_ERROR;
  }
  // Closing cancels a window's notifications, before the number can be reused.
  if (info->notifying && Handler()) Handler()(s, 0, 0, 0);
  detail::Unregister(s);
  return bsd::Close(s) == 0 ? 0 : Fail();
}

}  // namespace winsock
