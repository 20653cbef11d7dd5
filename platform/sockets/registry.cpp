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
  return info;
}

void Unregister(SOCKET s) {
  idle::Forget(s);
  Sockets().erase(s);
}

}  // namespace winsock::detail
