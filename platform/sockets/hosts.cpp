// gethostbyname and gethostbyaddr over getaddrinfo and getnameinfo, IPv4 only.
#include <cstring>
#include <string>

#include "platform/clock/clock.h"
#include "platform/sockets/bsd.h"
#include "platform/sockets/internal.h"
#include "platform/sockets/lookup.h"

namespace winsock {
namespace {

NameLookup& Override() {
  static NameLookup lookup;
  return lookup;
}

AddressLookup& AddressOverride() {
  static AddressLookup lookup;
  return lookup;
}

// The one entry both lookups hand out, valid until the next call.
struct HostEntry {
  std::string name;
  uint8_t address[4]{};
  // The list points into this same object, so a copied entry would still refer to the original's
  // bytes; the null ends the list.
  const uint8_t* addressList[2]{address, nullptr};
  hostent entry{};
};

const hostent* Fill(const std::string& name, uint32_t addr) {
  static HostEntry e;
  e.name = name;
  std::memcpy(e.address, &addr, 4);
  // The name is assigned first, because assigning to the string may move the characters c_str()
  // points at.
  e.entry = {e.name.c_str(), int16_t(AF_INET), 4, e.addressList};
  return &e.entry;
}

}  // namespace

void SetNameLookup(NameLookup lookup) { Override() = std::move(lookup); }
void SetAddressLookup(AddressLookup lookup) { AddressOverride() = std::move(lookup); }

const hostent* gethostbyname(const char* name) {
  if (!name) {
    detail::FailWith(WSAEFAULT);
    return nullptr;
  }
  uint32_t addr = 0;
  // With an override set, the entry carries the name as it was asked, since only the system's
  // lookup is handed this string.
  std::string official = name;
  int error;
  if (Override())
    error = Override()(name, addr) ? 0 : WSAHOST_NOT_FOUND;
  else
    error = bsd::LookupName(name, addr, official);
  timing::NextReading();  // a lookup blocks: the round's clock reading is old
  if (error != 0) {
    detail::FailWith(error);
    return nullptr;
  }
  return Fill(official, addr);
}

const hostent* gethostbyaddr(const void* addr, int len, int type) {
  // The length is tested before the type, so a 16-byte address gives WSAEFAULT whatever family is
  // named.
  if (!addr || len != 4) {
    detail::FailWith(WSAEFAULT);
    return nullptr;
  }
  if (type != AF_INET) {
    detail::FailWith(WSAEAFNOSUPPORT);
    return nullptr;
  }
  uint32_t a;
  // Copied rather than cast, as the caller's pointer need not be aligned for a uint32_t.
  std::memcpy(&a, addr, 4);
  std::string name;
  int error = bsd::LookupAddress(a, name);
  timing::NextReading();
  if (error != 0) {
    detail::FailWith(error);
    return nullptr;
  }
  return Fill(name, a);
}

const hostent* gethostbyaddr6(const uint8_t addr[16], uint32_t scope) {
  if (!addr) {
    detail::FailWith(WSAEFAULT);
    return nullptr;
  }
  bsd::Address a;
  a.v6 = true;
  std::memcpy(a.addr6, addr, 16);
  a.scope = scope;
  std::string name;
  int error = bsd::LookupAddress6(a, name);
  timing::NextReading();
  if (error != 0) {
    detail::FailWith(error);
    return nullptr;
  }
  return Fill(name, 0);
}

// Returns the error number itself, not SOCKET_ERROR, besides recording it; 0 means success.
int getaddresses(const char* name, bool withIpv6, std::vector<HostAddress>& list) {
  list.clear();
  if (!name) {
    detail::FailWith(WSAEFAULT);
    return WSAEFAULT;
  }
  int error = 0;
  if (AddressOverride()) {
    // An override that returns true but leaves the list empty counts as not found.
    error = AddressOverride()(name, withIpv6, list) && !list.empty() ? 0 : WSAHOST_NOT_FOUND;
  } else {
    std::vector<bsd::Address> found;
    error = bsd::LookupNameAll(name, withIpv6, found);
    for (const bsd::Address& a : found) {
      HostAddress h;
      h.family = a.v6 ? AF_INET6 : AF_INET;
      h.addr = a.addr;
      std::memcpy(h.addr6, a.addr6, 16);
      h.scope = a.scope;
      list.push_back(h);
    }
  }
  timing::NextReading();
  if (error != 0) {
    // An override may have added addresses before it returned false; a failure hands none of them
    // on.
    list.clear();
    detail::FailWith(error);
  }
  return error;
}

uint32_t InterfaceIndex(const char* name) { return name ? bsd::InterfaceIndex(name) : 0; }

}  // namespace winsock
