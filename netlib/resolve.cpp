/*
 * Turns host texts, optionally with a port, into IPv4 addresses, trying a dotted quad first and
 * then name lookups through the configured domain list, and turns addresses back into names.
 */
#include "netlib/resolve.h"

#include <cstring>

#include "netlib/netconfig.h"
#include "platform/sockets/winsock.h"

bool ResolveHostAddress(const Text& name, IpAddress& addr) {
  addr = 0;
  const winsock::hostent* entry = winsock::gethostbyname(name.c_str());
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

void ResolveHost(const Text& text, IpAddress& addr, uint16_t& pos) {
  ParseDottedQuad(text, addr, pos);
  if (pos != 0) return;
  std::size_t colon = text.find(':');
  if (colon == Text::npos) colon = text.size();
  // One-based place of the colon: "name:21" gives 5, and a text without a colon gives size + 1,
  // which ResolveHostPort's range check refuses, leaving port as it was.
  pos = uint16_t(colon + 1);
  Text host = text.substr(0, colon);
  if (!host.empty() && host.back() == '.') {
    host.pop_back();
    ResolveHostAddress(host, addr);
    return;
  }
  Text domains = NetConfig.domainList;
  for (char& c : domains)
    if (c == ',') c = ' ';
  for (Text domain = SplitFirstWord(domains); !domain.empty(); domain = SplitFirstWord(domains))
    if (ResolveHostAddress(CutText(host + "." + domain), addr)) return;
  ResolveHostAddress(host, addr);
}

void ResolveHostPort(const Text& text, IpAddress& addr, uint16_t& port) {
  uint16_t pos = 0;
  ResolveHost(text, addr, pos);
  if (pos >= 1 && pos <= text.size() && text[pos - 1] == ':') {
    ++pos;
    port = ParseDecimal(text, pos);
  }
}
