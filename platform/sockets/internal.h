#pragma once
// What the pieces of the sockets layer share: the error number and the record
// of each open socket.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/sockets/winsock.h"

namespace winsock::detail {

// Records a failure: the Windows Sockets number for errno value `e`.
void FailWithErrno(int e);
void FailWith(int wsaError);
int ErrnoToWsa(int e);

struct SocketInfo {
  int type = 0;             // SOCK_STREAM, SOCK_DGRAM or SOCK_RAW
  int protocol = 0;
  bool stripsIpHeader = false;  // raw IPv4: the stack hands the IP header first
  bool connectPending = false;  // non-blocking connect not yet resolved
  bool connectFailed = false;   // resolved, with an error
  int connectError = 0;         // that error, a Windows Sockets number (SO_ERROR)
  bool notifying = false;       // a window asked for notifications (WSAAsyncSelect)
  bool gathersSends = false;    // SO_GATHER_SENDS
  // Accepted from the program, not yet by the kernel (held[heldAt..heldEnd]).
  // What the kernel takes only moves heldAt: the held bytes are never moved.
  std::unique_ptr<uint8_t[]> held;
  std::size_t heldAt = 0, heldEnd = 0;
  std::size_t heldRoom = 0;   // what the held buffer takes (its size)
  std::size_t heldLimit = 0;  // what it takes before it is handed on, set when it starts empty
  std::size_t Held() const { return heldEnd - heldAt; }
  // Stream sockets: received from the kernel in one large piece, not yet by the
  // program (ahead[aheadAt..]); counted as readable by FIONREAD and select.
  std::unique_ptr<uint8_t[]> ahead;
  std::size_t aheadAt = 0, aheadEnd = 0;
  std::size_t Ahead() const { return aheadEnd - aheadAt; }
};

// The record of an open socket, or null (WSAENOTSOCK recorded) for anything else.
SocketInfo* Lookup(SOCKET s);
SocketInfo& Register(SOCKET s, int type, int protocol);
void Unregister(SOCKET s);
// Where the message starts in a datagram a raw IPv4 socket received: after the
// IP header (IHL x 4 bytes); -1 when the datagram is too short for its header.
int IpPayloadOffset(const uint8_t* packet, std::size_t length);

}  // namespace winsock::detail
