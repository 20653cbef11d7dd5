#include <unordered_map>

#include "platform/sockets/internal.h"
#include "platform/wait/wait.h"

namespace winsock::detail {
namespace {

struct Registry {
  std::unordered_map<SOCKET, SocketInfo> sockets;
  // The last socket looked up: a transfer makes the same lookup hundreds of thousands of times.
  SOCKET last = INVALID_SOCKET;
  SocketInfo* lastInfo = nullptr;
};

Registry& Sockets() {
  static Registry registry;
  return registry;
}

}  // namespace

SocketInfo* Lookup(SOCKET s) {
  Registry& r = Sockets();
  if (s == r.last && s != INVALID_SOCKET) return r.lastInfo;
  auto it = r.sockets.find(s);
  if (it == r.sockets.end()) {
    FailWith(WSAENOTSOCK);
    return nullptr;
  }
  r.last = s;
  r.lastInfo = &it->second;
  return r.lastInfo;
}

SocketInfo& Register(SOCKET s, int type, int protocol, bool v6) {
  SocketInfo& info = Sockets().sockets[s];
  info = SocketInfo{};
  info.type = type;
  info.protocol = protocol;
  info.v6 = v6;
  return info;
}

void Unregister(SOCKET s) {
  Registry& r = Sockets();
  if (s == r.last) r.last = INVALID_SOCKET;
  idle::Forget(s);
  r.sockets.erase(s);
}

}  // namespace winsock::detail
