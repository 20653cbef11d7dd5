#pragma once
// What the pieces of the sockets layer share: the error number and the record
// of each open socket.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/sockets/stream_layer.h"
#include "platform/sockets/winsock.h"

namespace winsock::detail {

// Records a failure: the Windows Sockets number for errno value `e`, the errno
// kept beside it; or a number of the layer's own, with no errno.
void FailWithErrno(int e);
void FailWith(int wsaError);
int ErrnoToWsa(int e);
// The number for errno value `e`, noting `e` beside it.
int NumberForErrno(int e);
// The errno a number last came from; 0 when it was the layer's own or never given.
int ErrnoOfNumber(int wsaError);

// Bytes kept between the program and the kernel: data[at..end], in a buffer
// allocated on first use.
struct PendingBytes {
  std::unique_ptr<uint8_t[]> data;
  std::size_t at = 0, end = 0;
  std::size_t Size() const { return end - at; }
  uint8_t* Begin() const { return data.get() + at; }
  void Clear() { at = end = 0; }
  void Allocate(std::size_t size) {
    if (!data) data = std::make_unique_for_overwrite<uint8_t[]>(size);
  }
};

struct SocketInfo {
  int type = 0;             // SOCK_STREAM, SOCK_DGRAM or SOCK_RAW
  int protocol = 0;
  bool v6 = false;              // AF_INET6
  bool stripsIpHeader = false;  // raw IPv4: the stack hands the IP header first
  bool connectPending = false;  // non-blocking connect not yet resolved
  bool connectFailed = false;   // resolved, with an error
  int connectError = 0;         // that error, a Windows Sockets number (SO_ERROR)
  bool notifying = false;       // a window asked for notifications (WSAAsyncSelect)
  bool gathersSends = false;    // SO_GATHER_SENDS
  // Accepted from the program, not yet by the kernel; what the kernel takes
  // only moves the start, so held bytes are never moved.
  PendingBytes held;
  // What is held before it is handed on: a quarter of the kernel's send buffer,
  // asked once, at the socket's first gathered send (a connection's buffer is
  // sized when it is established).
  std::size_t heldLimit = 0;
  // Stream sockets: received from the kernel in one large piece, not yet by the
  // program; counted as readable by FIONREAD and select.
  PendingBytes ahead;
  // Stream sockets: what carries the bytes instead of the kernel's plain stream (TLS).
  std::unique_ptr<StreamLayer> layer;
};

// The last socket looked up: a transfer makes the same lookup millions of times,
// so that one is answered inline.
struct LastLookup {
  SOCKET socket = INVALID_SOCKET;
  SocketInfo* info = nullptr;
};
extern constinit LastLookup lastLookup;
SocketInfo* LookupInTable(SOCKET s);

// The record of an open socket, or null (WSAENOTSOCK recorded) for anything else.
inline SocketInfo* Lookup(SOCKET s) {
  if (s == lastLookup.socket && s != INVALID_SOCKET) return lastLookup.info;
  return LookupInTable(s);
}
SocketInfo& Register(SOCKET s, int type, int protocol, bool v6 = false);
void Unregister(SOCKET s);
// Where the message starts in a datagram a raw IPv4 socket received: after the
// IP header (IHL x 4 bytes); -1 when the datagram is too short for its header.
int IpPayloadOffset(const uint8_t* packet, std::size_t length);

}  // namespace winsock::detail
