#pragma once
// The Windows Sockets 1.1 calls the library uses, over non-blocking BSD sockets.
// Results and errors keep Windows Sockets conventions: SOCKET_ERROR on failure,
// WSAGetLastError() gives the Windows Sockets number (10035 would block, ...).
#include <sys/select.h>  // pulled in by the C library anyway; its FD_ macros would hide ours

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#undef FD_ZERO
#undef FD_SET
#undef FD_ISSET

namespace winsock {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
using HWND = uintptr_t;  // the window a notification goes to (the window layer's handle)

// Windows Sockets error numbers the library and programs look at.
constexpr int WSAEINTR = 10004, WSAEBADF = 10009, WSAEACCES = 10013, WSAEFAULT = 10014,
              WSAEINVAL = 10022, WSAEMFILE = 10024, WSAEWOULDBLOCK = 10035,
              WSAEINPROGRESS = 10036, WSAEALREADY = 10037, WSAENOTSOCK = 10038,
              WSAEDESTADDRREQ = 10039, WSAEMSGSIZE = 10040, WSAEPROTOTYPE = 10041,
              WSAENOPROTOOPT = 10042, WSAEPROTONOSUPPORT = 10043, WSAESOCKTNOSUPPORT = 10044,
              WSAEOPNOTSUPP = 10045, WSAEAFNOSUPPORT = 10047, WSAEADDRINUSE = 10048,
              WSAEADDRNOTAVAIL = 10049, WSAENETDOWN = 10050, WSAENETUNREACH = 10051,
              WSAENETRESET = 10052, WSAECONNABORTED = 10053, WSAECONNRESET = 10054,
              WSAENOBUFS = 10055, WSAEISCONN = 10056, WSAENOTCONN = 10057,
              WSAESHUTDOWN = 10058, WSAETIMEDOUT = 10060, WSAECONNREFUSED = 10061,
              WSAEHOSTUNREACH = 10065, WSAHOST_NOT_FOUND = 11001;

constexpr int AF_INET = 2, AF_INET6 = 23;
constexpr int IPPROTO_ICMPV6 = 58;
constexpr int SOCK_STREAM = 1, SOCK_DGRAM = 2, SOCK_RAW = 3;
constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_LINGER = 0x0080;
constexpr int SO_ERROR = 0x1007;  // the error a non-blocking connect ended with (then cleared)
constexpr int SO_DATAGRAM_TTL = 0x1100;  // the stack's datagram time-to-live option
// Stream sockets: nonzero gathers small sends in the stack and hands them on in
// large pieces, for bulk data sent in small pieces; zero hands on what is
// gathered. A close hands it on too (WSAEWOULDBLOCK while it cannot yet); an
// abortive close (SO_LINGER with no time) drops it.
constexpr int SO_GATHER_SENDS = 0x1101;
constexpr long FIONBIO = 0x8004667E;
constexpr long FIONREAD = 0x4004667F;
constexpr int MSG_OOB = 1;
constexpr long FD_READ = 1, FD_WRITE = 2, FD_OOB = 4, FD_ACCEPT = 8, FD_CONNECT = 16,
               FD_CLOSE = 32;

// The Internet socket address as the stack lays it out: 16 bytes.
struct sockaddr_in {
  uint16_t sin_family;  // 2
  uint16_t sin_port;    // network order
  uint32_t sin_addr;    // network order
  uint8_t sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16);

// The IPv6 socket address as Windows Sockets 2 lays it out: 28 bytes.
struct sockaddr_in6 {
  uint16_t sin6_family;  // 23
  uint16_t sin6_port;    // network order
  uint32_t sin6_flowinfo;
  uint8_t sin6_addr[16];
  uint32_t sin6_scope_id;  // the interface of a link-local address
};
static_assert(sizeof(sockaddr_in6) == 28);

struct linger {
  uint16_t l_onoff;
  uint16_t l_linger;
};

// A Windows Sockets descriptor set: a count and at most 64 handles.
struct fd_set {
  uint16_t fd_count = 0;
  SOCKET fd_array[64]{};
};
void FD_ZERO(fd_set& set);
void FD_SET(SOCKET s, fd_set& set);  // present already, or the set full: no change
bool FD_ISSET(SOCKET s, const fd_set& set);

struct timeval {
  long tv_sec;
  long tv_usec;
};

struct hostent {
  const char* h_name;
  int16_t h_addrtype;
  int16_t h_length;
  const uint8_t* const* h_addr_list;  // null-terminated list of 4-byte addresses
};

int WSAStartup(uint16_t version);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);
// Notification on socket events to a window; delivered through the handler below.
int WSAAsyncSelect(SOCKET s, HWND window, unsigned message, long events);

// af AF_INET or AF_INET6. A raw IPv6 socket for ICMPv6 hands on only the error messages
// and echo replies (the stack's neighbour discovery and the like stay with the stack).
SOCKET socket(int af, int type, int protocol);
// The calls that take an address, for either family's socket address; an address of the
// other family than the socket's fails with WSAEAFNOSUPPORT, one too short with WSAEFAULT.
int bind(SOCKET s, const sockaddr_in* name, int namelen);
int bind(SOCKET s, const sockaddr_in6* name, int namelen);
int connect(SOCKET s, const sockaddr_in* name, int namelen);
int connect(SOCKET s, const sockaddr_in6* name, int namelen);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr_in* addr, int* addrlen);
SOCKET accept(SOCKET s, sockaddr_in6* addr, int* addrlen);
inline SOCKET accept(SOCKET s, std::nullptr_t, int* addrlen) {
  return accept(s, static_cast<sockaddr_in*>(nullptr), addrlen);
}
int getsockname(SOCKET s, sockaddr_in* name, int* namelen);
int getsockname(SOCKET s, sockaddr_in6* name, int* namelen);
int ioctlsocket(SOCKET s, long cmd, uint32_t* argp);
int setsockopt(SOCKET s, int level, int optname, const void* optval, int optlen);
// Only SOL_SOCKET / SO_ERROR: an int, the Windows Sockets number or 0.
int getsockopt(SOCKET s, int level, int optname, void* optval, int* optlen);
// One that may block waits in the idle wait (its pumps run meanwhile).
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout);
int send(SOCKET s, const void* buf, int len, int flags);
int recv(SOCKET s, void* buf, int len, int flags);
int recvfrom(SOCKET s, void* buf, int len, int flags, sockaddr_in* from, int* fromlen);
int recvfrom(SOCKET s, void* buf, int len, int flags, sockaddr_in6* from, int* fromlen);
// With gathered bytes the kernel has no room for yet: WSAEWOULDBLOCK, and the
// socket's room is what the round waits for; the caller yields and closes again.
int closesocket(SOCKET s);
// Blocking lookups, IPv4 only. The entry lives until the next call of either.
const hostent* gethostbyname(const char* name);
const hostent* gethostbyaddr(const void* addr, int len, int type);
// The reverse lookup of an IPv6 address (16 bytes, its scope for a link-local one); the
// name, or null with the lookup error recorded.
const hostent* gethostbyaddr6(const uint8_t addr[16], uint32_t scope);

// One address a name has: IPv4 (addr, network order) or IPv6 (addr6 and its scope).
struct HostAddress {
  int family = AF_INET;
  uint32_t addr = 0;
  uint8_t addr6[16]{};
  uint32_t scope = 0;
};
// Every address of a name, IPv6 ones too when `withIpv6`, in the order the system's
// resolver gives (RFC 6724 for a name with both), each once. 0, or the lookup error
// (11001 host not found, 11002 try again, 11003 no recovery), recorded as the last error.
int getaddresses(const char* name, bool withIpv6, std::vector<HostAddress>& list);
// The index of the network interface of that name (a zone), 0 when there is none.
uint32_t InterfaceIndex(const char* name);

// The window layer's side of WSAAsyncSelect: called with the socket, window,
// message and events asked for (events 0 cancels). Without a handler
// WSAAsyncSelect fails with WSAEINVAL.
using AsyncSelectHandler = std::function<bool(SOCKET s, HWND window, unsigned message, long events)>;
void SetAsyncSelectHandler(AsyncSelectHandler handler);

// Whether the last failed socket() call lacked the right to open a raw socket
// (EPERM/EACCES), so programs can explain the missing capability.
bool RawSocketRefused();

}  // namespace winsock
