/*
 * Keeps the record of each open socket in one table, and remembers the last one found for the
 * inline Lookup.
 */
#include <unordered_map>

#include "platform/sockets/internal.h"
#include "platform/wait/wait.h"

namespace winsock::detail {
namespace {

struct Registry {
  std::unordered_map<SOCKET, SocketInfo> sockets;
};

Registry& Sockets() {
  static Registry registry;
  return registry;
}

}  // namespace

constinit LastLookup lastLookup;

SocketInfo* LookupInTable(SOCKET s) {
  Registry& r = Sockets();
  auto it = r.sockets.find(s);
  if (it == r.sockets.end()) {
    FailWith(WSAENOTSOCK);
    return nullptr;
  }
  // Later insertions may rehash the table but never move its elements, so this pointer holds until
  // the erase.
  lastLookup = {s, &it->second};
  return lastLookup.info;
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
  // Forgotten before the erase, or Lookup would hand out a destroyed record.
  if (s == lastLookup.socket) lastLookup = {};
  idle::Forget(s);
  r.sockets.erase(s);
}

}  // namespace winsock::detail
