#include <poll.h>

#include <unordered_map>

#include "platform/sockets/internal.h"
#include "platform/wait/wait.h"

namespace winsock::detail {
namespace {
std::unordered_map<SOCKET, SocketInfo>& Sockets() {
  static std::unordered_map<SOCKET, SocketInfo> sockets;
  return sockets;
}
}  // namespace

SocketInfo* Lookup(SOCKET s) {
  auto it = Sockets().find(s);
  if (it == Sockets().end()) {
    FailWith(WSAENOTSOCK);
    return nullptr;
  }
  return &it->second;
}

SocketInfo& Register(SOCKET s, int type, int protocol) {
  SocketInfo& info = Sockets()[s];
  info = SocketInfo{};
  info.type = type;
  info.protocol = protocol;
  UpdateWatch(s, info);
  return info;
}

void Unregister(SOCKET s) {
  idle::UnwatchFd(s);
  Sockets().erase(s);
}

void UpdateWatch(SOCKET s, const SocketInfo& info) {
  short events = POLLIN;
  if (info.connectPending || info.sendBlocked) events |= POLLOUT;
  idle::WatchFd(s, events);
}

}  // namespace winsock::detail
