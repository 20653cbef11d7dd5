/*
 * Turns host texts such as "name:21" into addresses and ports, and addresses back into names. A
 * text is tried as a literal address first; a name goes through the configured domain list until a
 * lookup finds it. The position where the host ended is then handed to the port step, which leaves
 * the caller's port alone when no colon stands there. A failed name lookup shows as address 0 or
 * an empty list.
 */
#include "netlib/resolve.h"

#include <algorithm>
#include <cstring>

#include "netlib/netconfig.h"
#include "platform/sockets/winsock.h"

// pos counts from 1 and names the colon itself: "name:21" gives "name" and 5. With no colon the
// whole text is the name and pos lands one past its end, which TakeHostTextPort reads as no port.
Text HostTextName(const Text& text, uint16_t& pos) {
  std::size_t colon = std::min(text.find(':'), text.size());
  pos = uint16_t(colon + 1);
  return text.substr(0, colon);
}

void TakeHostTextPort(const Text& text, uint16_t pos, uint16_t& port) {
  if (pos >= 1 && pos <= text.size() && text[pos - 1] == ':') {
    ++pos;
    port = ParseDecimal(text, pos);
  }
}

bool ResolveHostAddress(const Text& name, IpAddress& addr) {
  addr = 0;
  const winsock::hostent* entry = winsock::gethostbyname(name.c_str());
  // h_addr_list ends in a null pointer, so an entry without addresses leaves addr at 0.
  if (entry && entry->h_addr_list && entry->h_addr_list[0])
    std::memcpy(&addr, entry->h_addr_list[0], 4);
  return addr != 0;
}

bool AddressToHostName(IpAddress addr, Text& name) {
  name.clear();
  const winsock::hostent* entry = winsock::gethostbyaddr(&addr, 4, winsock::AF_INET);
  if (entry && entry->h_name) name = CutText(entry->h_name);
  return !name.empty();
}

namespace {

// The name before the first colon of `text`, looked up through the domain list: one that
// ends in a dot as it stands, else with each domain in turn and last alone, until `lookup`
// finds it. pos is left just past the name.
template <class Lookup>
void LookupThroughDomains(const Text& text, uint16_t& pos, Lookup lookup) {
  Text host = HostTextName(text, pos);
  if (!host.empty() && host.back() == '.') {
    host.pop_back();
    lookup(host);
    return;
  }
  // A copy, since SplitFirstWord takes the words off it as the loop goes; commas become spaces so
  // that both separate domains.
  Text domains = NetConfig.domainList;
  for (char& c : domains)
    if (c == ',') c = ' ';
  for (Text domain = SplitFirstWord(domains); !domain.empty(); domain = SplitFirstWord(domains))
    if (lookup(CutText(host + "." + domain))) return;
  // The bare name comes last: with "a.com,b.com", "x" is asked as x.a.com, x.b.com, then x.
  lookup(host);
}

}  // namespace

void ResolveHost(const Text& text, IpAddress& addr, uint16_t& pos) {
  ParseDottedQuad(text, addr, pos);
  // A nonzero pos means leading digits were taken as an address, so a text like "3com.example"
  // ends here without a lookup.
  if (pos != 0) return;
  LookupThroughDomains(text, pos,
                       [&addr](const Text& name) { return ResolveHostAddress(name, addr); });
}

void ResolveHostPort(const Text& text, IpAddress& addr, uint16_t& port) {
  uint16_t pos = 0;
  ResolveHost(text, addr, pos);
  TakeHostTextPort(text, pos, port);
}

namespace {

NetAddress FromHostAddress(const winsock::HostAddress& h) {
  if (h.family != winsock::AF_INET6) return Ipv4Host(h.addr);
  Ipv6Bytes bytes;
  std::copy(std::begin(h.addr6), std::end(h.addr6), bytes.begin());
  return Ipv6Host(bytes, h.scope);
}

// Every address of one name, both families, in the resolver's order.
bool LookupAll(const Text& name, std::vector<NetAddress>& list) {
  std::vector<winsock::HostAddress> found;
  list.clear();
  if (winsock::getaddresses(name.c_str(), true, found) != 0) return false;
  for (const winsock::HostAddress& h : found) list.push_back(FromHostAddress(h));
  return !list.empty();
}

// A zone is an interface: by number, or by name. False for one that names none.
bool ZoneIndex(const Text& zone, uint32_t& index) {
  index = 0;
  if (zone.empty()) return true;
  if (std::all_of(zone.begin(), zone.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    uint64_t n = 0;
    for (char c : zone) {
      n = n * 10 + uint64_t(c - '0');
      // Tested after each digit, so n is at most UINT32_MAX before the next multiplication and 64
      // bits cannot overflow, however long the zone.
      if (n > UINT32_MAX) return false;
    }
    index = uint32_t(n);
    return true;
  }
  index = winsock::InterfaceIndex(zone.c_str());
  return index != 0;
}

}  // namespace

void ResolveHostAll(const Text& text, std::vector<NetAddress>& list, uint16_t& pos) {
  list.clear();
  Ipv6Bytes literal;
  Text zone;
  // Comes before the dotted quad parse, which would take the leading digits of "2001:db8::1" as an
  // address.
  if (ParseIpv6Host(text, literal, zone, pos)) {
    uint32_t scope = 0;
    if (ZoneIndex(zone, scope))
      list.push_back(Ipv6Host(literal, scope));
    else
      winsock::WSASetLastError(winsock::WSAHOST_NOT_FOUND);
    return;
  }
  IpAddress addr = 0;
  if (!NetConfig.inet6) {
    ResolveHost(text, addr, pos);
    if (addr != 0) list.push_back(Ipv4Host(addr));
    return;
  }
  // As ResolveHost, each name asked for both families.
  ParseDottedQuad(text, addr, pos);
  if (pos != 0) {
    if (addr != 0) list.push_back(Ipv4Host(addr));
    return;
  }
  LookupThroughDomains(text, pos, [&list](const Text& name) { return LookupAll(name, list); });
}

void ResolveHostPortAll(const Text& text, std::vector<NetAddress>& list, uint16_t& port) {
  uint16_t pos = 0;
  ResolveHostAll(text, list, pos);
  TakeHostTextPort(text, pos, port);
}

void ResolveHostPort(const Text& text, NetAddress& addr, uint16_t& port) {
  std::vector<NetAddress> list;
  ResolveHostPortAll(text, list, port);
  addr = list.empty() ? NetAddress{} : list.front();
}

bool AddressToHostName(const NetAddress& addr, Text& name) {
  if (!IsInet6(addr)) return AddressToHostName(addr.ipv4, name);
  name.clear();
  const winsock::hostent* entry = winsock::gethostbyaddr6(addr.ipv6.data(), addr.scopeId);
  if (entry && entry->h_name) name = CutText(entry->h_name);
  return !name.empty();
}
