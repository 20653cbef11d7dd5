#pragma once
// The Linux socket calls, kept apart from winsock.h whose names the system
// headers define as macros. Failures return -1 with errno set.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bsd {

// A socket address, every field in network order: IPv4 (addr), or IPv6 (addr6 and the
// scope of a link-local one) when v6 is set.
struct Address {
  uint32_t addr = 0;
  uint16_t port = 0;
  bool v6 = false;
  uint8_t addr6[16]{};
  uint32_t scope = 0;
};

constexpr int kIcmp = 1;     // IPPROTO_ICMP
constexpr int kIcmpv6 = 58;  // IPPROTO_ICMPV6

int Socket(int type, int protocol, bool v6 = false);  // type: 1 stream, 2 datagram, 3 raw
int Bind(int fd, Address a);
int Connect(int fd, Address a);
int Disconnect(int fd);  // dissolve a datagram or raw socket's peer
int Listen(int fd, int backlog);
int Accept(int fd, Address& peer);  // the new socket keeps the listener's blocking mode
int LocalName(int fd, Address& a);
int SetNonBlocking(int fd, bool on);
bool IsNonBlocking(int fd);
int ReadableBytes(int fd, int& count);
int SetLinger(int fd, bool on, int seconds);
int SetTtl(int fd, int ttl, bool v6 = false);  // IPv6: the unicast hop limit
int FilterEchoRequests(int fd);  // raw ICMP: do not deliver type 8, none queued before either
// Raw ICMPv6: deliver only the error messages (types 1 to 4) and echo replies; the rest
// (neighbour discovery, router adverts, listener reports, echo requests) is the stack's own
// traffic, which no IPv4 socket ever saw. None queued before either.
int FilterIcmpv6(int fd);
int PendingError(int fd, int& error);  // SO_ERROR, which also clears it
int SendBufferSize(int fd, int& bytes);  // SO_SNDBUF: what the kernel buffers for sending
// flags: 1 out-of-band, 2 peek, 4 do not route (the same bits on both stacks).
ssize_t Send(int fd, const void* buf, size_t len, int flags);  // never raises SIGPIPE
ssize_t Receive(int fd, void* buf, size_t len, int flags, Address* from);
int Close(int fd);

// Readiness of one descriptor.
struct Readiness {
  bool readable = false, writable = false, urgent = false, error = false, invalid = false;
};
struct Interest {
  int fd;
  bool read, write, urgent;
};
// Polls the descriptors; `timeoutMs` < 0 waits without limit. Returns the poll result.
int Poll(const Interest* want, Readiness* out, int count, int timeoutMs);

// IPv4 name lookups (getaddrinfo / getnameinfo). 0 on success, else a Windows
// Sockets lookup error (11001 host not found, 11002 try again, 11003 no recovery).
int LookupName(const char* name, uint32_t& addr, std::string& officialName);
// Every address of a name, IPv6 ones too when `withIpv6`, in the resolver's order
// (RFC 6724 for a name with both), each once.
int LookupNameAll(const char* name, bool withIpv6, std::vector<Address>& list);
// The resolver's words for a number LookupName gave.
std::string LookupErrorText(int error);
int LookupAddress(uint32_t addr, std::string& name);
int LookupAddress6(const Address& a, std::string& name);
// The index of a network interface by name, 0 when there is none.
uint32_t InterfaceIndex(const char* name);

}  // namespace bsd
